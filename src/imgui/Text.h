// Texts for ImGui: UTF-8, without the mnemonic marks of menu texts, and
// without ImGui's "##" id separator.
#pragma once

#include <qelcore/UTF16String.h>

#include <string>

namespace qelundo::imgui::detail {

/// Returns `inText` as UTF-8 for an ImGui label: "&" marks (mnemonics, which
/// ImGui does not show) are dropped, "&&" becomes "&", and "##" gets a
/// no-break space in the middle so that ImGui shows it instead of cutting
/// the label there.
std::string LabelText(const qelcore::utility::UTF16String& inText);

/// Returns the localised text of `inKey` as UTF-8, mnemonics dropped.
std::string LocalizedLabel(const char* inKey);

} // namespace qelundo::imgui::detail
