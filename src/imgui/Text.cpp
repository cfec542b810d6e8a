/*
 * Converts menu texts to ImGui labels in two passes: ampersand marks are resolved on the UTF-16
 * units, then "#" pairs are split in the UTF-8 result.
 */
#include "Text.h"

#include <qelcore/Localizer.h>

namespace qelundo::imgui::detail {

namespace {

constexpr unsigned short kAmpersand = '&';

std::string WithoutIdSeparators(const std::string& inText)
{
    static constexpr char kNoBreakSpace[] = "\xC2\xA0";
    std::string shown;
    shown.reserve(inText.size());
    for (const char c : inText) {
        // Tests the last byte written, so a longer run is split throughout: "###" becomes three
        // "#" with a no-break space between each two.
        if (c == '#' && !shown.empty() && shown.back() == '#')
            shown += kNoBreakSpace;
        shown += c;
    }
    return shown;
}

} // namespace

std::string LabelText(const qelcore::utility::UTF16String& inText)
{
    qelcore::utility::UTF16String shown;
    shown.reserve(inText.size());
    for (std::size_t i = 0; i < inText.size(); ++i) {
        if (inText[i] == kAmpersand) {
            // A lone mark at the very end has no partner and is dropped.
            if (i + 1 < inText.size() && inText[i + 1] == kAmpersand) {
                shown.push_back(kAmpersand);
                ++i;
            }
            continue;
        }
        shown.push_back(inText[i]);
    }
    return WithoutIdSeparators(qelcore::utility::UTF16ToUTF8(shown));
}

std::string LocalizedLabel(const char* inKey)
{
    return LabelText(qelcore::config::Localizer::Translate(inKey));
}

} // namespace qelundo::imgui::detail
