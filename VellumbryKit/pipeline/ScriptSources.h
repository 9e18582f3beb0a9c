#pragma once

#include <string_view>

// The JavaScript that every script run evaluates before the user's code, kept as .js files
// beside this header and compiled in by the build. Concatenated in this order they form the
// prelude: later files use names the earlier ones define.
namespace vellumbry::scriptsources {

// The state object, conversions, console, request and response, value stores and `bru`.
extern const std::string_view prelude;
// `expect`, `assert` and `AssertionError`.
extern const std::string_view expect;
// `test`, `pm` and `insomnia`.
extern const std::string_view testing;
// The evaluator of code-free assertions.
extern const std::string_view assertions;

// The four texts above joined by line breaks, made once.
std::string_view preludeText();

} // namespace vellumbry::scriptsources
