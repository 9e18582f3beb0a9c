/*
 * Turns lists of fetched page bodies into JSON and CSV and compares the exact text, down to
 * indentation and line ends. The items path steers both formats: JSON without one writes whole
 * bodies, while CSV needs arrays to make rows from. Rows become flat columns, and their fields are
 * first guarded against being read as formulas and then quoted. Unusable input is reported by an
 * exception whose sentence the tests compare.
 */
#include "tools/PaginationExport.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

using ExportError = PaginationExport::ExportError;

// Numbers the pages from 1, since the list's size is read before the new page is added. Item
// counts are left unset, so the export has to find the items in the bodies itself.
std::vector<FetchedPage> pages(std::vector<std::string> bodies)
{
    std::vector<FetchedPage> list;
    for (std::string& body : bodies)
        list.push_back(FetchedPage { static_cast<std::int64_t>(list.size()) + 1, 200, std::move(body), std::nullopt });
    return list;
}

// The UTF-8 byte order mark, which lets spreadsheet programs recognise the encoding; it opens each
// CSV text expected below.
const std::string bom = "\xEF\xBB\xBF";

// Gives the sentence of the export error, or "no error" if the call succeeds, so a missing
// exception shows up as a text mismatch. Exceptions of other types pass through and fail the test.
template <typename Call> std::string errorText(Call call)
{
    try {
        call();
    } catch (const ExportError& error) {
        return error.what();
    }
    return "no error";
}

TEST(PaginationExport, JSONOfThePageBodies)
{
    // A blank path puts one entry per page in the array. Object keys come out sorted, and a body
    // that isn't JSON becomes a string. Its lone byte E9 isn't valid UTF-8, so it is read as
    // Latin-1 and written as é.
    const std::string json = PaginationExport::json(
        pages({ R"({"b":1,"a":{"y":"/path","x":[2]}})", "42", "caf\xE9 <not json>", "[]" }), " \t");
    EXPECT_EQ(json,
        "[\n  {\n    \"a\": {\n      \"x\": [\n        2\n      ],\n      \"y\": \"/path\"\n    },\n    \"b\": 1\n  "
        "},\n"
        "  42,\n  \"café <not json>\",\n  []\n]");
    EXPECT_EQ(PaginationExport::json({}, ""), "[]");
}

TEST(PaginationExport, JSONOfTheItems)
{
    // The arrays of all pages are joined into one. The second page isn't JSON and the fourth has
    // an object at the path; both are passed over, because an error is due only when no page has
    // an array there.
    const auto list = pages({ R"({"data":[{"id":9007199254740993},2]})", "oops", R"({"data":[3]})", R"({"data":{}})" });
    EXPECT_EQ(PaginationExport::json(list, "data"), "[\n  {\n    \"id\": 9007199254740993\n  },\n  2,\n  3\n]");
    EXPECT_EQ(PaginationExport::json(pages({ R"({"data":[]})", R"({"data":[]})" }), "data"), "[]");
    EXPECT_EQ(errorText([&] { PaginationExport::json(list, " rows"); }), "No page has an array at “ rows”.");
    EXPECT_EQ(errorText([&] { PaginationExport::json({}, "rows"); }), "No page has an array at “rows”.");
}

TEST(PaginationExport, CSVFlattensObjectsIntoColumnsOfFirstAppearance)
{
    // Columns are added as items first need them, and the keys within one item are taken in sorted
    // order, so the last item adds e, f, n, t. Nested objects become dotted names, arrays are
    // written as JSON text, an empty object stays `{}`, and null leaves the field empty.
    const auto list = pages({ R"({"items":[{"id":1,"name":"a"},{"id":2,"tags":["x","y"]}]})",
        R"({"items":[{"meta":{"b":{"c":2},"a":1}},{"e":{},"n":null,"t":true,"f":1.50}]})" });
    EXPECT_EQ(PaginationExport::csv(list, "items"),
        bom
            + "id,name,tags,meta.a,meta.b.c,e,f,n,t\r\n"
              "1,a,,,,,,,\r\n"
              "2,,\"[\"\"x\"\",\"\"y\"\"]\",,,,,,\r\n"
              ",,,1,2,,,,\r\n"
              ",,,,,{},1.5,,true\r\n");
    EXPECT_EQ(PaginationExport::csv(pages({ R"({"items":[{"b":1,"a":2},{"c":3,"a":4},{}]})" }), "items"),
        bom + "a,b,c\r\n2,1,\r\n4,,3\r\n,,\r\n");
}

TEST(PaginationExport, CSVOfScalarItemsAndEmptyArrays)
{
    // Items that aren't objects share one column named `value`; the null gives an empty row. Empty
    // arrays leave just an empty header line.
    EXPECT_EQ(PaginationExport::csv(pages({ R"([1,"a",null,true])" }), "$"), bom + "value\r\n1\r\na\r\n\r\ntrue\r\n");
    EXPECT_EQ(PaginationExport::csv(pages({ R"({"x":[]})", R"({"x":[]})" }), "x"), bom + "\r\n");
    // Without a path, pages that are arrays are the items, as the run counted them.
    EXPECT_EQ(PaginationExport::csv(pages({ R"([{"id":1},{"id":2}])", R"([{"id":3}])" }), " "),
        bom + "id\r\n1\r\n2\r\n3\r\n");
}

TEST(PaginationExport, CSVErrors)
{
    // The page is an object, so a blank path finds no array in it and the message asks for a path.
    // With a path given, the message names it.
    EXPECT_EQ(errorText([] { PaginationExport::csv(pages({ R"({"data":[1]})" }), "  "); }),
        "CSV needs the items path: the array in each page to turn into rows.");
    EXPECT_EQ(errorText([] { PaginationExport::csv(pages({ "[1]" }), "rows"); }), "No page has an array at “rows”.");
    EXPECT_EQ(errorText([] { PaginationExport::csv(pages({ "not json" }), "$"); }), "No page has an array at “$”.");
}

TEST(PaginationExport, FieldsAreGuardedAgainstFormulasThenQuoted)
{
    struct Case {
        const char* text;
        const char* field;
    };
    // A zero-width space goes before a leading `=`, `@`, `+`, `-`, tab or carriage return, unless
    // the text looks numeric, as -12.5 and the phone number do; -1e5 does not. Quoting follows for
    // commas, quotes and line breaks, so the guard ends up inside the quotes.
    const Case cases[] = {
        { "=SUM(A1)", "\u200B=SUM(A1)" },
        { "@cmd", "\u200B@cmd" },
        { "-12.5", "-12.5" },
        { "+1 (555) 010-0199", "+1 (555) 010-0199" },
        { "-", "\u200B-" },
        { "-1e5", "\u200B-1e5" },
        { "\tx", "\u200B\tx" },
        { "\rx", "\"\u200B\rx\"" },
        { "=1,2", "\"\u200B=1,2\"" },
        { "a,b", "\"a,b\"" },
        { "say \"hi\"", "\"say \"\"hi\"\"\"" },
        { "a\nb", "\"a\nb\"" },
        { "a\r\nb", "\"a\r\nb\"" },
        { "plain", "plain" },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PaginationExport::csvField(c.text), c.field) << c.text;
    // Column names come from the data as well, so they get the same guard.
    EXPECT_EQ(PaginationExport::csv(pages({ R"([{"=key":1}])" }), "$"), bom + "\u200B=key\r\n1\r\n");
    // At least one digit is required: `( )` has the permitted signs but no digit.
    EXPECT_FALSE(PaginationExport::looksNumeric(""));
    EXPECT_FALSE(PaginationExport::looksNumeric("( )"));
    EXPECT_TRUE(PaginationExport::looksNumeric("(0)"));
}

} // namespace
} // namespace vellumbry
