/*
 * Checks how JSON values built in code are laid out, how their numbers are spelled and when two
 * are equal. Members print in the order given, repeated names included, so that order counts for
 * equality as well.
 */
#include "model/JSONOut.h"

#include <gtest/gtest.h>

#include <limits>

namespace vellumbry {
namespace {

TEST(JSONOutValue, PrettyLayoutNestsByTwoSpacesAndKeepsPairOrder)
{
    const JSONOut value = JSONOut::o({
        { "b", JSONOut::s("x\ty") },
        { "a", JSONOut::a({ JSONOut::n(1), JSONOut::o({ { "k", JSONOut::b(false) } }), JSONOut::a({}) }) },
        { "empty", JSONOut::o({}) },
        { "b", JSONOut::b(true) },
    });
    EXPECT_EQ(value.pretty(),
        "{\n"
        "  \"b\": \"x\\ty\",\n"
        "  \"a\": [\n"
        "    1,\n"
        "    {\n"
        "      \"k\": false\n"
        "    },\n"
        "    []\n"
        "  ],\n"
        "  \"empty\": {},\n"
        "  \"b\": true\n"
        "}");
    // The argument is the depth to start from: at 1, the item gets four spaces and the closing
    // bracket two. The opening bracket gets none, as it continues a line already begun.
    EXPECT_EQ(JSONOut::a({ JSONOut::s("/") }).pretty(1), "[\n    \"/\"\n  ]");
}

TEST(JSONOutValue, NumbersPrintWholeWithoutFractionAndOthersShortest)
{
    struct Case {
        double number;
        const char* text;
    };
    // Whole numbers print in full up to 999999999999999, and 1e15 is the first here in exponent
    // form. Negative zero loses its sign, and infinity and NaN become null.
    const Case cases[] = {
        { 3, "3" },
        { -42, "-42" },
        { -0.0, "0" },
        { 0.5, "0.5" },
        { 2.75, "2.75" },
        { 0.1, "0.1" },
        { 999999999999999, "999999999999999" },
        { 1e15, "1e+15" },
        { -1.5e300, "-1.5e+300" },
        { std::numeric_limits<double>::infinity(), "null" },
        { std::numeric_limits<double>::quiet_NaN(), "null" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(JSONOut::n(c.number).pretty(), c.text) << c.number;
}

TEST(JSONOutValue, ValuesAreEqualWhenTheyPrintTheSame)
{
    EXPECT_EQ(JSONOut::n(5), JSONOut::n(5.0));
    EXPECT_NE(JSONOut::n(5), JSONOut::s("5"));
    // A default value is the empty string, not null.
    EXPECT_EQ(JSONOut(), JSONOut::s(""));
    EXPECT_NE(JSONOut::o({ { "a", JSONOut::n(1) }, { "b", JSONOut::n(2) } }),
        JSONOut::o({ { "b", JSONOut::n(2) }, { "a", JSONOut::n(1) } }));
}

}  // namespace
}  // namespace vellumbry
