/*
 * Runs script code and assertions against a state and returns the changed state. Both execute and
 * runAssertions supply only a step; runInContext does the work around it, loading the state,
 * evaluating the prelude, calling the step and reading the state back as JSON. The response body
 * stays on the C++ side and is moved into the result.
 */
#include "pipeline/ScriptRunner.h"

#include "building/TextRules.h"
#include "pipeline/ScriptContext.h"
#include "pipeline/ScriptSources.h"

#include <algorithm>
#include <functional>
#include <string>

namespace vellumbry::ScriptRunner {

namespace {

// The state's JSON text without its response, which the run puts back unchanged.
constexpr std::string_view readBack
    = "JSON.stringify(__S, function (key, value) { return this === __S && key === 'response' ? undefined : value; })";

// One run as a script run goes: the state in, the prelude, the given step, the state out.
// When the state cannot be read back, everything the run did is dropped and the given
// state comes back with one error text.
ScriptState runInContext(ScriptState state, const ScriptEngine* engine, const std::function<void(ScriptContext&)>& step)
{
    ScriptContext context(engine);
    if (!context.isValid())
        return state;
    // The globals are set before the prelude is evaluated, so that its code can find them.
    context.setString("__input", state.toJSON(false).jsonString());
    if (state.response)
        context.setString("__responseBody", state.response->body);
    context.evaluate(scriptsources::preludeText(), "vellumbry-prelude.js");
    step(context);
    // When reading back throws, the empty text makes the parse below fail, so both kinds of
    // failure end in the catch branch.
    const std::string output = context.evaluate(readBack).value_or("");
    try {
        ScriptState result = ScriptState::fromJSON(Tree::parseJSON(output));
        // Moved only after parsing has succeeded, so a state that fails to parse goes back to the
        // caller with its response still in place.
        result.response = std::move(state.response);
        if (context.exception())
            result.errors.push_back(*context.exception());
        return result;
    } catch (const std::exception&) {
        state.errors.push_back(context.exception().value_or("The script couldn’t run."));
        return state;
    }
}

bool isBlank(std::string_view text)
{
    return text::trimWhitespaceAndNewlines(text).empty();
}

bool isToRun(const Assertion& assertion)
{
    return assertion.enabled && !isBlank(assertion.expression);
}

} // namespace

ScriptState run(std::string_view script, ScriptState state, const ScriptEngine* engine)
{
    if (isBlank(script))
        return state;
    return execute(script, std::move(state), engine);
}

ScriptState execute(std::string_view script, ScriptState state, const ScriptEngine* engine)
{
    // The step is called before runInContext returns, so the captured view of the script stays
    // valid.
    return runInContext(std::move(state), engine, [script](ScriptContext& context) {
        std::string code = "(async function () {\n";
        code.append(script);
        // The leading line break keeps a final // comment in the script from swallowing the
        // closing brace. Errors thrown while the script runs reject the promise and reach __fail,
        // whereas a syntax error prevents the whole text from running and surfaces as the
        // context's exception.
        code.append("\n})().catch(function (e) { __fail(e); });");
        context.evaluate(code, "script.js");
    });
}

bool hasAssertionToRun(const std::vector<Assertion>& assertions)
{
    // Uses the same test as runAssertions, so the two agree on what counts as something to run.
    return std::any_of(assertions.begin(), assertions.end(), isToRun);
}

ScriptState runAssertions(const std::vector<Assertion>& assertions, ScriptState state, const ScriptEngine* engine)
{
    Tree::Array list;
    for (const Assertion& assertion : assertions) {
        if (!isToRun(assertion))
            continue;
        list.push_back(Tree::object({
            { "expression", Tree::string(assertion.expression) },
            { "op", Tree::string(assertion.op) },
            { "value", Tree::string(assertion.value) },
        }));
    }
    if (list.empty())
        return state;
    const std::string json = Tree::array(std::move(list)).jsonString();
    return runInContext(std::move(state), engine, [&json](ScriptContext& context) {
        // The list travels as a string that the script parses, so quotes or line breaks in an
        // expression cannot alter the code being evaluated.
        context.setString("__assertions", json);
        context.evaluate("__runAssertions(JSON.parse(__assertions));");
    });
}

} // namespace vellumbry::ScriptRunner
