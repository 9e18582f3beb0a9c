#pragma once

#include "building/Header.h"
#include "model/Tree.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry {

// The request headers that carry a tool call's arguments ("Mcp-Param-<name>", named by the
// "x-mcp-header" annotations of the tool's input schema), and the encoding every header value
// made from outside text goes through.
struct MCPHeaders {
    // Unchanged when the value is visible ASCII (and tabs) without white space at either end;
    // otherwise "=?base64?" + Base64 of its UTF-8 + "?=". So no value ever carries CR, LF or
    // another control character.
    static std::string encodedValue(std::string_view value);

    // True when the text may stand as a header value as it is: no control character other than
    // the tab (no CR, no LF, no NUL, no DEL).
    static bool isPlainValue(std::string_view value);

    // The message of the first annotation rule the schema breaks, or none.
    static std::optional<std::string> annotationProblem(const Tree& schema);

    // The "Mcp-Param-" headers of a call, depth-first in schema order.
    static std::vector<Header> paramHeaders(const Tree& schema, const Tree* arguments);

    // A token of RFC 9110: letters, digits and !#$%&'*+-.^_`|~.
    static bool isValidName(std::string_view name);
};

} // namespace vellumbry
