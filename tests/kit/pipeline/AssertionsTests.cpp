/*
 * Runs rows of expression, operator and value, all given as text, through
 * ScriptRunner::runAssertions and checks the results. expectCases() turns a table into one run
 * against a prepared state and compares results by position. Tests about skipped rows, earlier
 * results or a missing response call the runner directly. The expected values lean on the fixture
 * state, whose response has status 200 and a body with id 7, name Ada and tags a and b.
 */
#include "ScriptFixtures.h"

#include "model/Assertion.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vellumbry {
namespace {

using testing::afterState;

struct Case {
    const char* expression;
    const char* op;
    const char* value;
    bool passed;
    std::optional<std::string> message = std::nullopt; // checked when given
};

// Rows are matched to results by index, so a table must hold no row the runner skips, such as one
// with a blank expression, and the state must bring no test results of its own; either would break
// the count check. A failed ASSERT leaves only this helper, and the calling test goes on.
void expectCases(const std::vector<Case>& cases, const ScriptState& state = afterState())
{
    std::vector<Assertion> assertions;
    for (const Case& c : cases)
        assertions.emplace_back(c.expression, c.op, c.value);
    const ScriptState result = ScriptRunner::runAssertions(assertions, state);
    ASSERT_TRUE(result.errors.empty()) << result.errors.front();
    ASSERT_EQ(result.tests.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const TestResult& test = result.tests[i];
        SCOPED_TRACE(test.name);
        EXPECT_EQ(test.passed, c.passed) << test.message.value_or("");
        if (c.message) {
            EXPECT_EQ(test.message, c.message);
        }
    }
}

TEST(Assertions, ValuesAreParsedAsWritten)
{
    // Plain digits become numbers: 0200 equals 200, and 007 is read as 7, so the id starts with
    // it. 1e1 stays text, as the quotes in its message show, and broken JSON is compared as text
    // too.
    expectCases({
        { "res.status", "eq", "200", true },
        { "res.status", "eq", "\"200\"", false, "expected 200 to equal \"200\"" },
        { "res.status", "eq", " 0200 ", true },
        { "res.body.name", "eq", "'Ada'", true },
        { "res.body.name", "eq", "Ada", true },
        { "res.body.tags", "eq", "[\"a\", \"b\"]", true },
        { "res.body", "eq", "{\"tags\": [\"a\",\"b\"], \"name\": \"Ada\", \"id\": 7}", true },
        { "res.body.missing", "eq", "undefined", true },
        { "res.body.id", "eq", "1e1", false, "expected 7 to equal \"1e1\"" },
        { "res.body.name", "eq", "\"", false, "expected \"Ada\" to equal \"\"" },
        { "res.body.name", "eq", "{not json", false, "expected \"Ada\" to equal \"{not json\"" },
        { "res.body.id", "startsWith", "007", true },
        { "res.status", "eq", "404", false, "expected 200 to equal 404" },
    });
}

TEST(Assertions, ComparisonAndListOperators)
{
    // Lists split at commas and drop the spaces around items, so "Grace, Ada" contains Ada.
    // matches takes its value as the raw pattern: 'Ada' with its quotes fails because the name has
    // none.
    expectCases({
        { "res.status", "gt", "199", true },
        { "res.status", "gte", "200", true },
        { "res.status", "lt", "200", false, "expected 200 to be below 200" },
        { "res.responseTime", "lte", "42", true },
        { "res.body.name", "in", "Grace, Ada", true },
        { "res.status", "in", "201,204", false, "expected 200 to be one of [201,204]" },
        { "res.status", "notIn", "201,204", true },
        { "res.body.tags", "contains", "b", true },
        { "res.body.name", "notContains", "x", true },
        { "res.body.tags", "length", "2", true },
        { "res.body.tags", "length", "two", false, "expected [\"a\",\"b\"] to have a length of two (it has 2)" },
        { "res.body.name", "matches", "^A.a$", true },
        { "res.body.name", "matches", "'Ada'", false, "expected \"Ada\" to match /'Ada'/" },
        { "res.body.name", "notMatches", "^x", true },
        { "res.body.name", "endsWith", "da", true },
        { "res.status", "between", "200, 299", true },
        { "res.status", "between", "201,299", false, "expected 200 to be within 201..299" },
    });
}

TEST(Assertions, TypeAndPresenceOperators)
{
    ScriptState state = afterState();
    // The body is JSON text, so replacing it changes what res.body gives in the run. isJson asks
    // for an object, which is why the empty list fails it.
    state.response->body = R"({"list":[],"text":"","flag":false,"none":null,"obj":{"a":1},"n":1.5})";
    expectCases(
        {
            { "res.body.list", "isEmpty", "", true },
            { "res.body.obj", "isNotEmpty", "", true },
            { "res.body.none", "isNull", "", true },
            { "res.body.nothing", "isUndefined", "", true },
            { "res.status", "isDefined", "", true },
            { "res.body.obj", "isTruthy", "", true },
            { "res.body.flag", "isFalsy", "", true },
            { "res.body", "isJson", "", true },
            { "res.body.list", "isJson", "", false, "expected [] to be an object" },
            { "res.body.n", "isNumber", "", true },
            { "res.body.text", "isString", "", true },
            { "res.body.flag", "isBoolean", "", true },
            { "res.body.list", "isArray", "", true },
            { "res.headers['content-type']", "contains", "json", true },
            { "req.url", "startsWith", "https://", true },
            { "env.get('base')", "eq", "https://api.example.test", true },
        },
        state);
}

// A freshly parsed object is never identical to the actual value, so "neq" compares by value;
// strict identity would let every "neq" against an object or array pass.
TEST(Assertions, NotEqualToAnObjectComparesByValue)
{
    // Types count as well as values, so the number 200 differs from the string 200; a body with
    // more members than the given object also counts as different.
    expectCases({
        { "res.body.tags", "neq", "[\"a\", \"b\"]", false, "expected [\"a\",\"b\"] not to deeply equal [\"a\",\"b\"]" },
        { "res.body.tags", "neq", "[\"a\"]", true },
        { "res.body", "neq", "{\"id\": 7}", true },
        { "res.status", "neq", "200", false, "expected 200 not to equal 200" },
        { "res.status", "neq", "\"200\"", true },
    });
}

// Without both bounds the check cannot mean anything; it says so rather than failing as if
// the value were out of range.
TEST(Assertions, BetweenNeedsTwoBounds)
{
    const std::string message = "between needs a lower and an upper bound separated by a comma, such as 1, 10";
    // 200 lies between 1 and 300, yet 1,2,300 fails: the number of bounds decides before the range
    // does. Nothing after the comma counts as a missing bound.
    expectCases({
        { "res.status", "between", "200", false, message },
        { "res.status", "between", "100,", false, message },
        { "res.status", "between", "1,2,300", false, message },
        { "res.status", "between", " 100 , 300 ", true },
    });
}

TEST(Assertions, FailuresStayInTheirOwnTest)
{
    // All four rows share one run. The first is not a complete expression, yet the later ones
    // still get their results, and expectCases() also demands that the run's error list stays
    // empty.
    expectCases({
        { "res.status +", "eq", "200", false },
        { "res.nothing.deeper", "eq", "1", false, "undefined is not an object (evaluating 'res.nothing.deeper')" },
        { "res.status", "almost", "200", false, "unknown operator almost" },
        { "res.status", "eq", "200", true },
    });
}

TEST(Assertions, NamesRunOrderAndSkippedRows)
{
    ScriptState state = afterState();
    state.tests = { TestResult("from tests", true) };
    const std::vector<Assertion> assertions {
        Assertion("res.status", "isDefined", ""),
        Assertion("res.status", "eq", "200", false),
        Assertion(" \n ", "eq", "1"),
        Assertion(" res.body.id ", "eq", " 7 "),
    };
    const ScriptState result = ScriptRunner::runAssertions(assertions, state);
    // The disabled row and the blank one leave no result. A name joins the three cells with single
    // spaces and trims only the ends, so spaces inside the cells give the double spaces around eq.
    EXPECT_EQ(testing::testNames(result),
        (std::vector<std::string> { "from tests", "res.status isDefined", "res.body.id  eq  7" }));
}

TEST(Assertions, NothingToRunLeavesTheStateUntouched)
{
    // One row is disabled and the other blank, so both are skipped and the whole state must
    // compare equal to the input.
    const ScriptState state = afterState();
    EXPECT_EQ(
        ScriptRunner::runAssertions({ Assertion("res.status", "eq", "200", false), Assertion("", "eq", "1") }, state),
        state);
}

TEST(Assertions, WithoutAResponseExpressionsOnResFail)
{
    // A missing response gives a failed test, not a skipped row or a run error.
    const ScriptState result
        = ScriptRunner::runAssertions({ Assertion("res.status", "eq", "200") }, testing::beforeState());
    ASSERT_EQ(result.tests.size(), 1u);
    EXPECT_EQ(result.tests[0].message, "undefined is not an object (evaluating 'res.status')");
}

TEST(Assertions, ExpressionsSeeOnlyTheirFourNamesAndGlobals)
{
    // The names evaluate and assertion must not be visible to an expression. vars.get gives the
    // string 7, which does not equal the number.
    expectCases({
        { "typeof evaluate", "eq", "'undefined'", true },
        { "typeof assertion", "eq", "'undefined'", true },
        { "pm.response.code", "eq", "200", true },
        { "vars.get('id')", "eq", "7", false, "expected \"7\" to equal 7" },
    });
}

} // namespace
} // namespace vellumbry
