#pragma once

#include "model/Assertion.h"
#include "pipeline/ScriptEngine.h"
#include "pipeline/ScriptState.h"

#include <string_view>
#include <vector>

namespace vellumbry {

// Runs the JavaScript of one script phase. Every run starts from nothing: a fresh engine
// context gets the state as JSON, the prelude turns it into the script API, the code runs and
// the state is read back. Scripts get the language's own built-ins and the prelude, and no
// timers, network, files or modules. Holds no state, so calls may run on any thread and in
// parallel; none of them throws, every failure lands in the returned state's `errors`.
//
// Each operation takes an optional engine: the runs of one phase (on its script thread) may
// share one virtual machine, while every run keeps a fresh global context of its own. Without
// one, each run makes and releases a machine of its own.
//
// Each takes the state by value and hands it back changed: a phase moves its one state from run
// to run, so the response body it holds is never copied on the way. The body enters the engine
// once per run, beside the state's JSON rather than inside it, and is not read back, since
// scripts cannot change the response.
namespace ScriptRunner {

// A script that is blank (white space and line breaks only) returns the state unchanged
// without making an engine context.
ScriptState run(std::string_view script, ScriptState state, const ScriptEngine* engine = nullptr);

// The same run without the blank test. The code runs as the body of an async function, so
// `await` and a top-level `return` work; promise reactions run to their end before the
// state is read back. Nothing limits how long a script runs.
ScriptState execute(std::string_view script, ScriptState state, const ScriptEngine* engine = nullptr);

// Evaluates the enabled assertions with a non-blank expression, in order, each adding one
// test result. With none left the state comes back unchanged and no context is made.
ScriptState runAssertions(
    const std::vector<Assertion>& assertions, ScriptState state, const ScriptEngine* engine = nullptr);

// Whether runAssertions would evaluate any of these.
bool hasAssertionToRun(const std::vector<Assertion>& assertions);

} // namespace ScriptRunner

} // namespace vellumbry
