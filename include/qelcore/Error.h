// Error reporting of qelcore: ThrowError raises a qelcore::config::Error that
// carries the localised message and the values it was raised with.
//
//     try {
//         qelcore::config::ThrowError(0, "$$$/app/Error/Full=The disk is full!", 1, 2,
//             true, {}, {}, {}, {});
//     } catch (const qelcore::config::Error& e) {
//         std::puts(e.what());                       // "The disk is full!"
//     }
#pragma once

#include <qelcore/Export.h>
#include <qelcore/UTF16String.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace qelcore::config {

/// The severity of an error: 0 is an error the program cannot go on from
/// safely (such as a broken contract), higher levels are milder. The library
/// itself gives the value no other meaning.
using ErrorLevel = std::int32_t;

/// A text substituted for a placeholder of an error message: the n-th value
/// given to ThrowError replaces each "^n" (n from 0 to 3). A default-made
/// value is empty.
class QELCORE_API ReplacementValue {
public:
    /// Makes an empty substitution.
    ReplacementValue();
    /// Makes a substitution with `inText`.
    explicit ReplacementValue(utility::UTF16String inText);
    ~ReplacementValue();

    /// Returns the text to substitute.
    const utility::UTF16String& GetText() const noexcept { return mText; }

private:
    utility::UTF16String mText;
};

/// The exception that ThrowError raises.
class QELCORE_API Error : public std::runtime_error {
public:
    /// Makes an error; `inMessage` is the localised message in UTF-8.
    Error(ErrorLevel inLevel, std::string inKey, std::string inMessage, unsigned long inNumber1,
        long inNumber2, bool inFlag);
    /// Copies the error, message and values.
    Error(const Error&) = default;
    /// Assigns the message and values of another error.
    Error& operator=(const Error&) = default;
    ~Error() override;

    /// Returns the level that ThrowError was given.
    ErrorLevel GetLevel() const noexcept { return mLevel; }
    /// Returns the message key that ThrowError was given, as it stood.
    const std::string& GetKey() const noexcept { return mKey; }
    /// Returns the first (unsigned) number that ThrowError was given.
    unsigned long GetNumber1() const noexcept { return mNumber1; }
    /// Returns the second (signed) number that ThrowError was given.
    long GetNumber2() const noexcept { return mNumber2; }
    /// Returns the flag that ThrowError was given.
    bool GetFlag() const noexcept { return mFlag; }

private:
    ErrorLevel mLevel;
    std::string mKey;
    unsigned long mNumber1;
    long mNumber2;
    bool mFlag;
};

/// Throws an Error whose message is `inKey` localised through
/// Localizer::Translate, with "^0" to "^3" replaced by the four values. Never
/// returns.
/// Throws: Error; std::bad_alloc, or what the localiser throws, while the
/// message is being made.
[[noreturn]] QELCORE_API void ThrowError(ErrorLevel inLevel, const char* inKey,
    unsigned long inNumber1, long inNumber2, bool inFlag, const ReplacementValue& inValue0,
    const ReplacementValue& inValue1, const ReplacementValue& inValue2,
    const ReplacementValue& inValue3);

} // namespace qelcore::config
