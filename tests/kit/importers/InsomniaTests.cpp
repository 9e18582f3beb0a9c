/*
 * Checks how importData tells an Insomnia export from other input, how it chooses between JSON and
 * YAML, and what it does with broken UTF-8 and exploding aliases. The tables run through outcome,
 * which turns a result or an exception into one string, so successes and refusals sit side by
 * side. The last test covers canImport, which judges an already parsed tree by its own, different
 * rules.
 */
#include "importers/Insomnia.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

// ImportError text is returned bare and ParseError text gets a prefix, so a case also pins which
// of the two was thrown. An exception of another type passes through and fails the test.
std::string outcome(std::string_view bytes)
{
    try {
        return "imported " + Insomnia::importData(bytes).name;
    } catch (const Insomnia::ImportError& error) {
        return error.what();
    } catch (const ParseError& error) {
        return std::string("parse error: ") + error.what();
    }
}

const std::string notAnExport = "This isn\u2019t an Insomnia export.";

TEST(Insomnia, DetectsTheFormatOrSaysWhyNot)
{
    // A fragment without outer braces, so that each case can put its own version marker in front
    // of it.
    const std::string v4 = R"("resources": [{"_type": "workspace", "name": "W"}])";
    // The version may be a number or a numeric string, and 4 or more is accepted. 3.5 passes and
    // -2.5 is reported as -3, which fits rounding halves away from zero. "1e1" reads as 10. A
    // value that is no plain number, or is as large as 1e300, gives the general refusal instead of
    // the old-format one.
    const std::vector<std::pair<std::string, std::string>> cases {
        { "{\"__export_format\": 4, " + v4 + "}", "imported W" },
        { "{\"__export_format\": \"4\", " + v4 + "}", "imported W" },
        { "{\"__export_format\": 3.5, " + v4 + "}", "imported W" },
        { "{\"__export_format\": \"1e1\", " + v4 + "}", "imported W" },
        { "{\"__export_format\": 3, " + v4 + "}",
            "This is an Insomnia export in format 3. Open it in Insomnia, then export the collection again." },
        { "{\"__export_format\": -2.5, " + v4 + "}",
            "This is an Insomnia export in format -3. Open it in Insomnia, then export the collection again." },
        { "{\"__export_format\": 0, " + v4 + "}",
            "This is an Insomnia export in format 0. Open it in Insomnia, then export the collection again." },
        { "{\"__export_format\": true, " + v4 + "}", notAnExport },
        { "{\"__export_format\": [4], " + v4 + "}", notAnExport },
        { "{\"__export_format\": \" 4\", " + v4 + "}", notAnExport },
        { "{\"__export_format\": \"inf\", " + v4 + "}", notAnExport },
        { "{\"__export_format\": 1e300, " + v4 + "}", notAnExport },
        { "{\"_type\": \"export\", " + v4 + "}", notAnExport },
        { "{\"__export_format\": 4, \"resources\": {}}", notAnExport },
        { "{\"_type\": \"export\", \"__export_format\": 4}", notAnExport },
        { "[]", notAnExport },
        { "", notAnExport },
        { "just: yaml", notAnExport },
        // A v5 type tag wins over a v4 resources list.
        { "{\"type\": \"collection.insomnia.rest/5.0\", \"name\": \"Five\", \"__export_format\": 4, " + v4 + "}",
            "imported Five" },
        { "{\"type\": \"collection.insomnia.rest\", \"name\": \"Five\"}", notAnExport },
    };
    // Many cases share one expected text, so the input is printed to show which one failed.
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(outcome(bytes), expected) << bytes;
    // Errors built separately compare by content, not by identity.
    EXPECT_EQ(Insomnia::ImportError::oldFormat(3), Insomnia::ImportError::oldFormat(3));
    EXPECT_NE(Insomnia::ImportError::oldFormat(3), Insomnia::ImportError::notAnExport());
}

TEST(Insomnia, PicksJSONOrYAMLByTheFirstCharacter)
{
    const std::string json = R"({"__export_format": 4, "resources": [{"_type": "workspace", "name": "J"}]})";
    // Byte order marks and whitespace may alternate before the brace; U+2028 in the next case is
    // skipped too.
    EXPECT_EQ(outcome("\xEF\xBB\xBF\n\n  \xEF\xBB\xBF" + json), "imported J");
    EXPECT_EQ(outcome("\xE2\x80\xA8\t" + json), "imported J");
    // YAML is read from the first byte, so a comment or a document marker is fine.
    EXPECT_EQ(outcome("# exported\n---\ntype: collection.insomnia.rest/5.0\nname: Y\n"), "imported Y");
    // Both keys are indented by two spaces. Trimming the start of the text would move only the
    // first key, and the mapping would no longer line up.
    EXPECT_EQ(outcome("  type: collection.insomnia.rest/5.0\n  name: Indented\n"), "imported Indented");
    // A JSON reader's complaint reaches the caller as it is.
    EXPECT_EQ(outcome("{\"__export_format\": 4,"), "parse error: " + std::string([] {
        // Asks the JSON parser itself for its message, so the test holds whatever the wording is.
        try {
            Tree::parseJSON("{\"__export_format\": 4,");
        } catch (const ParseError& error) {
            return std::string(error.what());
        }
        return std::string();
    }()));
    // Only the opening is compared, which leaves the parser's own detail free to change.
    EXPECT_TRUE(outcome("type: [unclosed").starts_with("parse error: This isn\u2019t valid YAML: "));
}

TEST(Insomnia, InvalidUTF8ArrivesAsReplacementCharacters)
{
    // The bytes FF and FE can't occur in UTF-8. Each becomes its own U+FFFD, written EF BF BD, and
    // the text around them survives.
    const APICollection collection = Insomnia::importData(
        "{\"__export_format\": 4, \"resources\": [{\"_type\": \"workspace\", \"name\": \"Bad \xFF\xFE name\"}]}");
    EXPECT_EQ(collection.name, "Bad \xEF\xBF\xBD\xEF\xBF\xBD name");
}

TEST(Insomnia, RefusesAliasBombs)
{
    // The list a has 9 items, and each of the 25 levels from b to z names the level before it four
    // times. Expanded, z alone would hold 9 * 4^25 items, about 10^16, from a text of a few
    // hundred bytes.
    std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x]\n";
    for (char level = 'b'; level <= 'z'; ++level)
        bomb += std::string(1, level) + ": &" + level + " [*" + static_cast<char>(level - 1) + ", *"
            + static_cast<char>(level - 1) + ", *" + static_cast<char>(level - 1) + ", *" + static_cast<char>(level - 1)
            + "]\n";
    // The valid type line makes sure that the refusal comes from the aliases and not from an
    // unknown format.
    EXPECT_THROW(Insomnia::importData("type: collection.insomnia.rest/5.0\n" + bomb), ParseError);
}

TEST(Insomnia, RecognitionIsLooserThanImport)
{
    // A mock file is recognised here although importing one is refused, and resources may be null
    // as long as the key is there. The _type must be exactly the string "export", and
    // __export_format doesn't make up for its absence.
    const std::vector<std::pair<std::string, bool>> cases {
        { "{\"type\": \"spec.insomnia.rest/5.0\"}", true },
        { "{\"type\": \"mock.insomnia.rest/5.0\"}", true },
        { "{\"_type\": \"export\", \"resources\": null}", true },
        { "{\"_type\": \"export\", \"resources\": []}", true },
        { "{\"_type\": \"Export\", \"resources\": []}", false },
        { "{\"_type\": [\"export\"], \"resources\": []}", false },
        { "{\"_type\": \"export\"}", false },
        { "{\"__export_format\": 4, \"resources\": []}", false },
        { "[{\"type\": \"collection.insomnia.rest/5.0\"}]", false },
        { "\"collection.insomnia.rest/5.0\"", false },
    };
    for (const auto& [json, expected] : cases)
        EXPECT_EQ(Insomnia::canImport(Tree::parseJSON(json)), expected) << json;
}

} // namespace
} // namespace vellumbry
