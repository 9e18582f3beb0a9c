#include "pipeline/ScriptRunner.h"

#include "building/TextRules.h"
#include "pipeline/ScriptContext.h"
#include "pipeline/ScriptSources.h"

#include <functional>
#include <string>

namespace vellumbry::ScriptRunner {

namespace {

// One run as a script run goes: the state in, the prelude, the given step, the state out.
// When the state cannot be read back, everything the run did is dropped and the given
// state comes back with one error text.
ScriptState runInContext(
    const ScriptState& state, const ScriptEngine* engine, const std::function<void(ScriptContext&)>& step)
{
    ScriptContext context(engine);
    if (!context.isValid())
        return state;
    context.setString("__input", state.toJSON().jsonString());
    context.evaluate(scriptsources::preludeText(), "vellumbry-prelude.js");
    step(context);
    const std::string output = context.evaluate("JSON.stringify(__S)").value_or("");
    try {
        ScriptState result = ScriptState::fromJSON(Tree::parseJSON(output));
        if (context.exception())
            result.errors.push_back(*context.exception());
        return result;
    } catch (const std::exception&) {
        ScriptState result = state;
        result.errors.push_back(context.exception().value_or("The script couldn’t run."));
        return result;
    }
}

bool isBlank(std::string_view text)
{
    return text::trimWhitespaceAndNewlines(text).empty();
}

} // namespace

ScriptState run(std::string_view script, const ScriptState& state, const ScriptEngine* engine)
{
    if (isBlank(script))
        return state;
    return execute(script, state, engine);
}

ScriptState execute(std::string_view script, const ScriptState& state, const ScriptEngine* engine)
{
    return runInContext(state, engine, [script](ScriptContext& context) {
        std::string code = "(async function () {\n";
        code.append(script);
        code.append("\n})().catch(function (e) { __fail(e); });");
        context.evaluate(code, "script.js");
    });
}

ScriptState runAssertions(
    const std::vector<Assertion>& assertions, const ScriptState& state, const ScriptEngine* engine)
{
    Tree::Array list;
    for (const Assertion& assertion : assertions) {
        if (!assertion.enabled || isBlank(assertion.expression))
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
    return runInContext(state, engine, [&json](ScriptContext& context) {
        context.setString("__assertions", json);
        context.evaluate("__runAssertions(JSON.parse(__assertions));");
    });
}

} // namespace vellumbry::ScriptRunner
