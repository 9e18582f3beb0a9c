#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellumbry {

// The few Unicode text operations the bundle packer's readers and checks share. Texts are UTF-8.
struct BundleText {
    BundleText() = delete;

    // Removes the tab and every space separator (Zs) from both ends; line breaks stay.
    static std::string_view trimSpaces(std::string_view text);
    // Removes white space and line breaks (Z*, U+0009 to U+000D, U+0085) from both ends.
    static std::string_view trimSpacesAndLineBreaks(std::string_view text);
    // Splits at LF, CR, CR LF, VT, FF, NEL, U+2028 and U+2029, dropping empty pieces.
    static std::vector<std::string_view> splitLines(std::string_view text);

    // Full case mappings of the root locale ("ß" upper-cases to "SS").
    static std::string lowercased(std::string_view text);
    static std::string uppercased(std::string_view text);

    // The text with every ill-formed sequence, control character (C0, DEL, C1) and line or
    // paragraph separator replaced by U+FFFD, for showing a file name on one line.
    static std::string displayable(std::string_view text);
};

}  // namespace vellumbry
