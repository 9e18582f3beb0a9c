#pragma once

#include <optional>
#include <string>
#include <string_view>

// Kept out of this header so that only the script units see the engine's C API.
typedef struct OpaqueJSContext* JSGlobalContextRef;

namespace vellumbry {

class ScriptEngine;

// One JavaScriptCore global context for one script run, in the given engine's virtual machine
// or, without one, in a machine of its own.
// Used by one thread at a time; released when it goes. Exceptions that evaluations raise are
// kept as text, the last one winning, as a script run reports only its final failure.
class ScriptContext {
public:
    // A context that could not be made is not valid.
    explicit ScriptContext(const ScriptEngine* engine = nullptr);
    ~ScriptContext();
    ScriptContext(const ScriptContext&) = delete;
    ScriptContext& operator=(const ScriptContext&) = delete;

    bool isValid() const { return context_ != nullptr; }

    // Sets a global string; the text is UTF-8, ill-formed sequences repaired.
    void setString(std::string_view name, const std::string& text);

    // Evaluates the code under the source URL (none when empty) and returns the string form of
    // its result, or nothing when it threw or has no string form. Pending promise reactions run
    // before this returns.
    std::optional<std::string> evaluate(std::string_view code, std::string_view sourceURL = {});

    // The text of the last exception an evaluation raised, if any.
    const std::optional<std::string>& exception() const { return exception_; }

private:
    JSGlobalContextRef context_ = nullptr;
    std::optional<std::string> exception_;
};

} // namespace vellumbry
