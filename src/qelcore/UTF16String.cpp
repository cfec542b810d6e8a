/*
 * Converts text between ASCII, UTF-8 and UTF-16 and puts U+FFFD in place of malformed input. UTF-8
 * is decoded from the lead byte's length and bits, through range checks on the bytes that follow,
 * to a code point written as one or two UTF-16 units. The way back joins surrogate pairs first and
 * then writes one to four bytes per code point. The two append helpers check nothing: they rely on
 * the conversion loops to hand them valid code points.
 */
#include <qelcore/UTF16String.h>

#include <new>

namespace qelcore::utility {

namespace {

constexpr unsigned short kReplacement = 0xFFFD;

// Returns the number of continuation bytes that `inLead` announces and the
// bits it contributes, or -1 for a byte that cannot start a sequence.
int SequenceLength(unsigned char inLead, char32_t& outBits)
{
    // Bytes 0x80 to 0xC1 and 0xF5 to 0xFF match no branch and give -1 with outBits untouched. 0xC0
    // and 0xC1 are among them because they could only start overlong forms of ASCII.
    if (inLead < 0x80) {
        outBits = inLead;
        return 0;
    }
    if (inLead >= 0xC2 && inLead <= 0xDF) {
        outBits = inLead & 0x1Fu;
        return 1;
    }
    if (inLead >= 0xE0 && inLead <= 0xEF) {
        outBits = inLead & 0x0Fu;
        return 2;
    }
    if (inLead >= 0xF0 && inLead <= 0xF4) {
        outBits = inLead & 0x07u;
        return 3;
    }
    return -1;
}

// The allowed range of the second byte rules out overlong forms, surrogates
// and values above U+10FFFF before any bits are combined.
bool SecondByteAllowed(unsigned char inLead, unsigned char inSecond)
{
    // Without the narrower limits ED A0 80 would decode to the surrogate U+D800, and F4 90 80 80
    // to 0x110000.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (inLead == 0xE0)
        low = 0xA0;
    else if (inLead == 0xED)
        high = 0x9F;
    else if (inLead == 0xF0)
        low = 0x90;
    else if (inLead == 0xF4)
        high = 0x8F;
    return inSecond >= low && inSecond <= high;
}

bool IsContinuation(unsigned char inByte)
{
    return (inByte & 0xC0u) == 0x80u;
}

void AppendCodePoint(UTF16String& ioText, char32_t inCodePoint)
{
    if (inCodePoint < 0x10000) {
        ioText += static_cast<unsigned short>(inCodePoint);
        return;
    }
    // U+1F600 gives the offset 0xF600: its upper ten bits, 0x3D, make 0xD83D and its lower ten,
    // 0x200, make 0xDE00.
    const char32_t offset = inCodePoint - 0x10000;
    ioText += static_cast<unsigned short>(0xD800 + (offset >> 10));
    ioText += static_cast<unsigned short>(0xDC00 + (offset & 0x3FFu));
}

void AppendUTF8(std::string& ioText, char32_t inCodePoint)
{
    if (inCodePoint < 0x80) {
        ioText += static_cast<char>(inCodePoint);
    } else if (inCodePoint < 0x800) {
        ioText += static_cast<char>(0xC0 | (inCodePoint >> 6));
        ioText += static_cast<char>(0x80 | (inCodePoint & 0x3F));
    } else if (inCodePoint < 0x10000) {
        // U+20AC becomes E2 82 AC: four bits, then six, then six.
        ioText += static_cast<char>(0xE0 | (inCodePoint >> 12));
        ioText += static_cast<char>(0x80 | ((inCodePoint >> 6) & 0x3F));
        ioText += static_cast<char>(0x80 | (inCodePoint & 0x3F));
    } else {
        ioText += static_cast<char>(0xF0 | (inCodePoint >> 18));
        ioText += static_cast<char>(0x80 | ((inCodePoint >> 12) & 0x3F));
        ioText += static_cast<char>(0x80 | ((inCodePoint >> 6) & 0x3F));
        ioText += static_cast<char>(0x80 | (inCodePoint & 0x3F));
    }
}

} // namespace

UTF16String AsciiToUTF16(const char* inText, std::int64_t inLength)
{
    UTF16String result;
    if (inText == nullptr || inLength <= 0)
        return result;
    // A length that no string can hold is reported as the shortage it is.
    if (static_cast<std::uint64_t>(inLength) > result.max_size())
        throw std::bad_alloc();
    result.reserve(static_cast<std::size_t>(inLength));
    for (std::int64_t i = 0; i < inLength; ++i) {
        // Plain char may be signed; without the cast a byte such as 0xE9 would be negative and
        // pass as ASCII.
        const auto byte = static_cast<unsigned char>(inText[i]);
        result += byte < 0x80 ? static_cast<unsigned short>(byte) : kReplacement;
    }
    return result;
}

UTF16String UTF8ToUTF16(std::string_view inText)
{
    UTF16String result;
    // Enough for any input: a sequence of up to three bytes gives one unit, four bytes give two,
    // and a replacement uses up at least one byte.
    result.reserve(inText.size());
    std::size_t i = 0;
    while (i < inText.size()) {
        const auto lead = static_cast<unsigned char>(inText[i]);
        char32_t codePoint = 0;
        const int extra = SequenceLength(lead, codePoint);
        ++i;
        if (extra < 0) {
            result += kReplacement;
            continue;
        }
        // A malformed sequence is replaced as a whole up to the first byte
        // that does not fit; that byte starts the next sequence.
        bool valid = true;
        for (int k = 0; k < extra; ++k) {
            if (i >= inText.size()) {
                valid = false;
                break;
            }
            const auto next = static_cast<unsigned char>(inText[i]);
            const bool fits = k == 0 ? SecondByteAllowed(lead, next) : IsContinuation(next);
            if (!fits) {
                valid = false;
                break;
            }
            // For E2 82 AC the value grows from 0x2 to 0x82 to 0x20AC. In E2 82 41 the last byte
            // does not fit and is not consumed, so the result is U+FFFD followed by "A".
            codePoint = (codePoint << 6) | (next & 0x3Fu);
            ++i;
        }
        if (valid)
            AppendCodePoint(result, codePoint);
        else
            result += kReplacement;
    }
    return result;
}

std::string UTF16ToUTF8(const UTF16String& inText)
{
    std::string result;
    // Only a starting size: a unit outside ASCII takes two or three bytes, and the string then
    // grows.
    result.reserve(inText.size());
    for (std::size_t i = 0; i < inText.size(); ++i) {
        const char32_t unit = inText[i];
        // A high surrogate counts only with a low one right after it. Alone, or as the last unit,
        // it falls to the next branch and is replaced, as is a low one without a partner.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < inText.size() && inText[i + 1] >= 0xDC00
            && inText[i + 1] <= 0xDFFF) {
            const char32_t low = inText[i + 1];
            AppendUTF8(result, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            // The low half is used up here; read again, it would add a replacement character after
            // the pair.
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            AppendUTF8(result, kReplacement);
        } else {
            AppendUTF8(result, unit);
        }
    }
    return result;
}

} // namespace qelcore::utility
