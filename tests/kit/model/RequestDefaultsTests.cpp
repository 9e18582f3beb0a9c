/*
 * Checks the defaults that requests can take over: when they count as empty, and that their JSON
 * needs all four members. Emptiness asks whether something was set, not whether it has an effect.
 */
#include "model/RequestDefaults.h"

#include "model/DecodeError.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

TEST(RequestDefaults, EmptinessLooksAtHeadersAuthVariablesAndScriptTexts)
{
    struct Case {
        const char* name;
        RequestDefaults defaults;
        bool empty;
    };
    RequestDefaults inherit;
    // Inheriting counts as content, because the defaults start out with no auth.
    inherit.auth = Auth::inherit();
    RequestDefaults header;
    // The row is disabled, yet its presence is enough to make the defaults not empty.
    header.headers = { KeyValue("X", "1", false) };
    RequestDefaults variable;
    variable.variables = { Variable("a", "") };
    RequestDefaults blankScripts;
    // Three script texts of nothing but white space count as empty, and the tree kept beside them
    // does not change that.
    blankScripts.scripts = { "  \n", "\t", "", { Tree::string("kept") } };
    RequestDefaults script;
    script.scripts.tests = "test()";
    const Case cases[] = {
        { "empty", RequestDefaults {}, true },
        { "inherit", inherit, false },
        { "disabled header", header, false },
        { "variable", variable, false },
        { "blank scripts", blankScripts, true },
        { "script", script, false },
    };
    for (const Case& test : cases)
        EXPECT_EQ(test.defaults.isEmpty(), test.empty) << test.name;
    // Differs from a bare Auth(), which inherits.
    EXPECT_EQ(RequestDefaults().auth, Auth::none());
}

TEST(RequestDefaults, JSONRoundTripRequiresEveryKey)
{
    RequestDefaults defaults;
    defaults.headers = { KeyValue("Accept", "*/*") };
    defaults.auth = Auth::basic("u", "{{password}}");
    defaults.variables = { Variable("base", "https://example.com") };
    defaults.scripts.beforeRequest = "req.setHeader('a', 'b')";
    const Tree json = defaults.toJSON();
    EXPECT_EQ(RequestDefaults::fromJSON(Tree::parseJSON(json.jsonString())), defaults);
    // No member may be left out, even where its value would be empty.
    for (const char* key : { "headers", "auth", "variables", "scripts" }) {
        Tree missing = json;
        missing.setValue(std::nullopt, key);
        EXPECT_THROW(RequestDefaults::fromJSON(missing), DecodeError) << key;
    }
}

}  // namespace
}  // namespace vellumbry
