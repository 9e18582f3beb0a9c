#pragma once

#include "model/Assertion.h"

#include <array>
#include <string_view>

namespace vellumbry::app {

// The operators the assertions' picker offers, in this order. A file may name another one; it
// is kept until the user picks one of these.
inline constexpr std::array<std::string_view, 28> assertionOperators { "eq", "neq", "gt", "gte", "lt", "lte", "in",
    "notIn", "contains", "notContains", "length", "matches", "notMatches", "startsWith", "endsWith", "between",
    "isEmpty", "isNotEmpty", "isNull", "isUndefined", "isDefined", "isTruthy", "isFalsy", "isJson", "isNumber",
    "isString", "isBoolean", "isArray" };

// What "Add Assertion" adds: res.status eq 200, enabled.
inline Assertion newAssertion()
{
    return Assertion("res.status", "eq", "200", true);
}

} // namespace vellumbry::app
