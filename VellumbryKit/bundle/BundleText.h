#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellumbry {

// The Unicode text operations only the bundle packer's readers and checks need; white space and
// case come from base/CaseAndSpace.h. Texts are UTF-8.
struct BundleText {
    BundleText() = delete;

    // Splits at LF, CR, CR LF, VT, FF, NEL, U+2028 and U+2029, dropping empty pieces.
    static std::vector<std::string_view> splitLines(std::string_view text);

    // The text with every ill-formed sequence, control character (C0, DEL, C1) and line or
    // paragraph separator replaced by U+FFFD, for showing a file name on one line.
    static std::string displayable(std::string_view text);
    // Whether displayable() leaves the text as it is: the check of every name a folder walk
    // meets, so it makes no copy.
    static bool isDisplayable(std::string_view text);
};

}  // namespace vellumbry
