#pragma once

// Kept out of this header so that only the script units see the engine's C API.
typedef const struct OpaqueJSContextGroup* JSContextGroupRef;

namespace vellumbry {

// One JavaScriptCore virtual machine that the script runs of one phase share. Each run still
// gets a fresh global context of its own and evaluates the prelude anew, so nothing of one run
// is visible to the next; what is shared is the machine's start-up and the engine's built-in
// code compiled on first use, which cost more than a short script itself. Used by one thread at
// a time; it may pass from one script thread to the next between runs (the engine's own lock
// moves it), so a caller may lend one engine to the phases of many sends in turn. A run without
// an engine makes a machine of its own.
class ScriptEngine {
public:
    ScriptEngine();
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    JSContextGroupRef group() const { return group_; }

private:
    JSContextGroupRef group_;
};

} // namespace vellumbry
