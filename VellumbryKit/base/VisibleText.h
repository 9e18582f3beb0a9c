#pragma once

#include <string>
#include <string_view>

namespace vellumbry {

// A text from another program as a person must see it before agreeing to it: control
// characters, bidirectional formatting characters (which can make "txt.exe" read as "exe.txt")
// and line or paragraph separators come out as "\u{XXXX}", a backslash as "\\"; everything
// else, ill-formed bytes repaired to U+FFFD, stays as it is.
std::string visibleText(std::string_view text);

}  // namespace vellumbry
