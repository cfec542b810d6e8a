// The string type of qelcore: a std::basic_string of 16-bit UTF-16 code units.
//
//     using qelcore::utility::UTF16String;
//     UTF16String name = qelcore::utility::UTF8ToUTF16("Typing");
//     name += qelcore::utility::AsciiToUTF16("!", 1);
//     std::string text = qelcore::utility::UTF16ToUTF8(name);   // "Typing!"
#pragma once

#include <qelcore/Export.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qelcore::utility {

namespace SmallBlockAllocator {

/// A standard allocator that takes its storage from the global allocator.
template <class T>
class STLAllocator {
public:
    /// The type of object allocated.
    using value_type = T;

    /// Makes an allocator; all of them are interchangeable.
    STLAllocator() noexcept = default;
    /// Makes an allocator for T from one for another type.
    template <class U>
    STLAllocator(const STLAllocator<U>&) noexcept
    { }

    /// Allocates room for `inCount` objects. Throws: std::bad_alloc, or
    /// std::bad_array_new_length when the size does not fit.
    T* allocate(std::size_t inCount) { return std::allocator<T>().allocate(inCount); }

    /// Frees storage from allocate().
    void deallocate(T* inPointer, std::size_t inCount) noexcept
    {
        std::allocator<T>().deallocate(inPointer, inCount);
    }

    /// Returns true: storage from one can be freed by any other.
    template <class U>
    bool operator==(const STLAllocator<U>&) const noexcept
    {
        return true;
    }
    /// Returns false: storage from one can be freed by any other.
    template <class U>
    bool operator!=(const STLAllocator<U>&) const noexcept
    {
        return false;
    }
};

} // namespace SmallBlockAllocator

/// A string of UTF-16 code units with plain value semantics.
using UTF16String = std::basic_string<unsigned short, std::char_traits<unsigned short>,
    SmallBlockAllocator::STLAllocator<unsigned short>>;

/// Converts `inLength` 7-bit characters from `inText`, one code unit each.
/// A byte outside 7-bit ASCII becomes U+FFFD. A null text or a length of 0
/// or less gives an empty string.
/// Throws: std::bad_alloc, also for a length beyond what a string can hold.
QELCORE_API UTF16String AsciiToUTF16(const char* inText, std::int64_t inLength);

/// Decodes UTF-8 into UTF-16, with surrogate pairs above U+FFFF. Every
/// malformed sequence (bad lead or continuation byte, overlong form,
/// surrogate code point, value above U+10FFFF, truncated end) becomes U+FFFD.
/// Throws: std::bad_alloc.
QELCORE_API UTF16String UTF8ToUTF16(std::string_view inText);

/// Encodes UTF-16 as UTF-8. An unpaired surrogate becomes U+FFFD.
/// Throws: std::bad_alloc.
QELCORE_API std::string UTF16ToUTF8(const UTF16String& inText);

} // namespace qelcore::utility
