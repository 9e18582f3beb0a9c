#include "ScriptFixtures.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vellumbry {
namespace {

using testing::failureOf;

struct Check {
    const char* code;
    std::optional<std::string> failure; // nothing: the check passes
};

void expectChecks(const std::vector<Check>& checks)
{
    for (const Check& check : checks) {
        SCOPED_TRACE(check.code);
        EXPECT_EQ(failureOf(check.code), check.failure);
    }
}

TEST(ExpectLibrary, EqualityStrictDeepAndTheirMessages)
{
    expectChecks({
        { "expect(5).to.equal('5');", "expected 5 to equal \"5\"" },
        { "expect([1, 2]).to.equal([1, 2]);", "expected [1,2] to equal [1,2]" },
        { "expect([1, 2]).to.deep.equal([1, 2]);", std::nullopt },
        { "expect({a: [1, {b: 2}], c: 'x'}).to.eql({c: 'x', a: [1, {b: 2}]});", std::nullopt },
        { "expect({a: 1}).to.eql({a: 1, b: undefined});", "expected {\"a\":1} to deeply equal {\"a\":1}" },
        { "expect([1]).to.eql({0: 1});", "expected [1] to deeply equal {\"0\":1}" },
        { "expect(NaN).to.eql(NaN); expect(NaN).to.be.NaN;", std::nullopt },
        { "expect('a').not.to.equal('a');", "expected \"a\" not to equal \"a\"" },
        { "expect(1).not.not.to.equal(1);", std::nullopt },
        { "expect(1).to.eq(1).and.to.be.a('number');", std::nullopt },
    });
}

// Dates and regular expressions have no own keys; they compare by what they stand for.
TEST(ExpectLibrary, DatesAndRegularExpressionsCompareByValue)
{
    expectChecks({
        { "expect(new Date(0)).to.eql(new Date(0));", std::nullopt },
        { "expect(new Date(0)).to.eql(new Date(86400000));",
            "expected \"1970-01-01T00:00:00.000Z\" to deeply equal \"1970-01-02T00:00:00.000Z\"" },
        { "expect(new Date(0)).not.to.eql({});", std::nullopt },
        { "expect(/ab+c/i).to.eql(/ab+c/i);", std::nullopt },
        { "expect(/ab+c/i).to.eql(/ab+c/g);", "expected {} to deeply equal {}" },
        { "expect(/a/).not.to.eql(/b/); expect([new Date(5)]).to.deep.include(new Date(5));", std::nullopt },
        { "assert.deepEqual({when: new Date(1)}, {when: new Date(2)});",
            "expected {\"when\":\"1970-01-01T00:00:00.001Z\"} to deeply equal "
            "{\"when\":\"1970-01-01T00:00:00.002Z\"}" },
    });
}

TEST(ExpectLibrary, TypesSizesAndInclusion)
{
    expectChecks({
        { "expect('x').to.be.a('STRING'); expect([]).to.be.an('array'); expect(/x/).to.be.a('regexp');", std::nullopt },
        { "expect([]).to.be.an('object');", "expected [] to be an object" },
        { "expect(null).to.be.an('object');", "expected null to be an object" },
        { "expect('x').to.be.a('number');", "expected \"x\" to be a number" },
        { "expect(3).to.have.lengthOf(1);", "expected 3 to have a length of 1 (it has undefined)" },
        { "expect('abc').to.have.length(3); expect({a: 1, b: 2}).to.have.lengthOf(2);", std::nullopt },
        { "expect({a: 1, b: {c: 2}}).to.include({b: {c: 2}}); expect('hello').to.contain('ell');", std::nullopt },
        { "expect([1, {a: 2}]).to.include({a: 2});", std::nullopt },
        { "expect(12).to.include(1);", "expected 12 to include 1" },
        { "expect(12).not.to.include(1);", std::nullopt },
        { "expect('').to.be.empty; expect([]).to.be.empty; expect({}).to.be.empty;", std::nullopt },
        { "expect(0).to.be.empty;", "expected 0 to be empty" },
        { "expect({a: 1, b: 2, c: 3}).to.have.keys('a', 'b');", std::nullopt },
        { "expect({a: 1}).to.have.keys(['a', 'z']);", "expected {\"a\":1} to have keys [\"a\",\"z\"]" },
    });
}

TEST(ExpectLibrary, PropertiesMoveTheChain)
{
    expectChecks({
        { "expect({user: {id: 7}}).to.have.property('user').that.has.property('id', 7);", std::nullopt },
        { "expect({user: {id: 7}}).to.have.property('user').with.property('id').that.equals(8);",
            "expected 7 to equal 8" },
        { "expect({}).to.have.property('toString');", std::nullopt },
        { "expect({a: [1]}).to.have.property('a', [1]);", "expected {\"a\":[1]} to have property \"a\" of [1]" },
        { "expect({a: [1]}).to.have.deep.property('a', [1]);", std::nullopt },
        { "expect({a: 1}).not.to.have.property('b').and.property('c');", std::nullopt },
        { "expect(null).to.have.property('a');", "expected null to have property \"a\"" },
        { "expect('abc').to.have.property('length', 3);", std::nullopt },
    });
}

TEST(ExpectLibrary, NumbersPatternsAndTexts)
{
    expectChecks({
        { "expect(5).to.be.above(4).and.below(6); expect(5).to.be.at.least(5).and.at.most(5);", std::nullopt },
        { "expect(5).to.be.above(5);", "expected 5 to be above 5" },
        { "expect(5).to.be.within(1, 4);", "expected 5 to be within 1..4" },
        { "expect(1.5).to.be.closeTo(1, 0.25);", "expected 1.5 to be close to 1 \u00b1 0.25" },
        { "expect('Hello').to.match(/^h/i); expect('abc').to.match('b');", std::nullopt },
        { "expect('ABC').to.match('b');", "expected \"ABC\" to match b" },
        { "expect({a: 1}).to.be.oneOf([{a: 1}, 2]);", std::nullopt },
        { "expect(3).to.be.oneOf([1, 2]);", "expected 3 to be one of [1,2]" },
        { "expect('hello').to.startWith('he').and.endWith('lo');", std::nullopt },
        { "expect('hello').to.endsWith('x');", "expected \"hello\" to end with \"x\"" },
        { "expect(4).to.satisfy(function (n) { return n % 2 === 1; });", "expected 4 to satisfy the given function" },
        { "expect(new TypeError('x')).to.be.instanceOf(Error);", std::nullopt },
        { "expect([]).to.be.instanceof(Date);", "expected [] to be an instance of Date" },
    });
}

TEST(ExpectLibrary, FlagsAndResponseMatchers)
{
    expectChecks({
        { "expect(1).to.be.ok; expect(true).to.be.true; expect(null).to.be.null; expect(undefined).to.be.undefined;",
            std::nullopt },
        { "expect(0).to.be.ok;", "expected 0 to be truthy" },
        { "expect(false).to.exist; expect(null).not.to.exist;", std::nullopt },
        { "expect(f => f).to.be.false;", "expected [function] to be false" },
        { "expect(res).to.have.status(200); expect(res).to.have.header('content-type'); expect(res).to.be.json;",
            std::nullopt },
        { "expect(res).to.have.status(201);",
            "expected {\"status\":200,\"statusText\":\"OK\",\"headers\":{\"content-type\":\"application/json; "
            "charset=utf-8\",\"x-rate\":\"10\"},\"body\":{\"id\":7,\"name\":\"Ada\",\"tags\":[\"a\",\"b\"]},"
            "\"responseTime\":42,\"size\":38} to have status 201 (it is 200)" },
        { "expect({headers: {'x-rate': '10'}}).to.have.header('X-Rate', '10');", std::nullopt },
        { "expect({headers: {}}).to.be.json;", "expected {\"headers\":{}} to be JSON" },
    });
}

TEST(ExpectLibrary, FailuresAndAssert)
{
    expectChecks({
        { "expect.fail();", "expect.fail()" },
        { "expect.fail('custom');", "custom" },
        { "assert.equal(1, '1'); assert.ok(1); assert(true);", std::nullopt },
        { "assert.strictEqual(1, '1');", "expected 1 to equal \"1\"" },
        { "assert.notEqual(1, '1');", "expected 1 not to equal \"1\"" },
        { "assert(false);", "assertion failed" },
        { "assert.ok(0, 'must be set');", "must be set" },
        { "expect('x').to.match('(');", "Invalid regular expression: missing )" },
    });
}

TEST(ExpectLibrary, AssertionErrorIsAnErrorWithoutALine)
{
    const ScriptState result = ScriptRunner::run("var e = new AssertionError('m');\n"
                                                 "console.log(e instanceof Error, String(e), e.line === undefined);\n"
                                                 "expect(1).to.equal(2);",
        testing::beforeState());
    ASSERT_EQ(result.logs.size(), 1u);
    EXPECT_EQ(result.logs[0].text, "true AssertionError: m true");
    EXPECT_EQ(result.errors, std::vector<std::string> { "AssertionError: expected 1 to equal 2" });
}

} // namespace
} // namespace vellumbry
