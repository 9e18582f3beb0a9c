#pragma once

#include <string>
#include <string_view>

namespace vellumbry {

// Our JSON output. The string escaper is shared by every writer of JSON text in the system
// (the value tree's writer, the pretty-printer, the request builder, the manifest writer), so
// the same text always gives the same literal.
class JSONOut {
public:
    // The JSON string literal of a text, quotes included: quotation mark and backslash
    // escaped, \n \r \t for line feed, carriage return and tab, \u00xx (lower-case) for the
    // other controls below U+0020, everything else (slash, U+007F, U+2028, non-ASCII) as is.
    // Ill-formed UTF-8 in the text is written as U+FFFD, so the literal is always valid UTF-8.
    static std::string escape(std::string_view text);
    // The same literal, appended to `out`.
    static void appendEscaped(std::string& out, std::string_view text);
};

}  // namespace vellumbry
