/*
 * Builds and throws errors with localised texts. ThrowError translates the key, Substitute fills
 * in the replacement values, and the UTF-8 result goes into an Error together with the level, key,
 * numbers and flag.
 */
#include <qelcore/Error.h>

#include <qelcore/Localizer.h>

#include <utility>

namespace qelcore::config {

namespace {

// Replaces every "^0" to "^3" in `ioText` with the matching value.
void Substitute(utility::UTF16String& ioText, const ReplacementValue* const (&inValues)[4])
{
    utility::UTF16String result;
    result.reserve(ioText.size());
    for (std::size_t i = 0; i < ioText.size(); ++i) {
        // Inserted text is not scanned again, so a value that itself contains "^1" stays as it is.
        // With "a.txt" as the first value, "Open ^0" becomes "Open a.txt"; "^4" and a "^" at the
        // end are copied unchanged.
        if (ioText[i] == '^' && i + 1 < ioText.size() && ioText[i + 1] >= '0'
            && ioText[i + 1] <= '3') {
            result += inValues[ioText[i + 1] - '0']->GetText();
            ++i;
        } else {
            result += ioText[i];
        }
    }
    ioText = std::move(result);
}

} // namespace

ReplacementValue::ReplacementValue() = default;

ReplacementValue::ReplacementValue(utility::UTF16String inText)
    : mText(std::move(inText))
{ }

ReplacementValue::~ReplacementValue() = default;

// The message is taken by value as the public signature has it; std::runtime_error
// keeps its own copy.
Error::Error(ErrorLevel inLevel, std::string inKey,
    std::string inMessage, // NOLINT(performance-unnecessary-value-param)
    unsigned long inNumber1, long inNumber2, bool inFlag)
    : std::runtime_error(inMessage)
    , mLevel(inLevel)
    , mKey(std::move(inKey))
    , mNumber1(inNumber1)
    , mNumber2(inNumber2)
    , mFlag(inFlag)
{ }

Error::~Error() = default;

void ThrowError(ErrorLevel inLevel, const char* inKey, unsigned long inNumber1, long inNumber2,
    bool inFlag, const ReplacementValue& inValue0, const ReplacementValue& inValue1,
    const ReplacementValue& inValue2, const ReplacementValue& inValue3)
{
    utility::UTF16String message = Localizer::Translate(inKey);
    Substitute(message, { &inValue0, &inValue1, &inValue2, &inValue3 });
    // A std::string must not be built from a null pointer, so a null key is stored as an empty
    // one.
    throw Error(inLevel, inKey != nullptr ? inKey : "", utility::UTF16ToUTF8(message), inNumber1,
        inNumber2, inFlag);
}

} // namespace qelcore::config
