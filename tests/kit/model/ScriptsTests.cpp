/*
 * Checks when a Scripts value counts as blank and how it survives JSON. Its further trees are
 * stored in the "other" array as strings of JSON, which fromJSON turns back into trees.
 */
#include "model/Scripts.h"

#include "model/DecodeError.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

TEST(Scripts, BlankMeansOnlyWhiteSpaceInTheThreeTexts)
{
    struct Case {
        Scripts scripts;
        bool blank;
    };
    // The fourth case holds an extra tree but no text and is still blank.
    const Case cases[] = {
        { Scripts {}, true },
        { Scripts { " \t\n", "\r\n", "   " }, true },
        { Scripts { "\xC2\xA0", "\xE2\x80\xA8", "\xE3\x80\x80" }, true },  // no-break space, line separator, ideographic space
        { Scripts { "", "", "", { Tree::object({ { "type", Tree::string("x") } }) } }, true },
        { Scripts { " x ", "", "" }, false },
        { Scripts { "", "", "test()" }, false },
        { Scripts { "", "\xE2\x80\x8B", "" }, false },  // zero-width space is not white space
    };
    for (const Case& test : cases)
        EXPECT_EQ(test.scripts.isBlank(), test.blank) << test.scripts.beforeRequest << test.scripts.afterResponse;
}

TEST(Scripts, JSONRoundTripKeepsOtherEntriesAsEmbeddedTrees)
{
    const Scripts scripts { "before()", "after()", "test()",
        { Tree::object({ { "type", Tree::string("hook") }, { "n", Tree::number("1.50") } }), Tree::null() } };
    const Tree json = scripts.toJSON();
    const Tree::Array& other = *json["other"]->arrayValue();
    // Stops the test on a wrong size, since the next lines index both elements.
    ASSERT_EQ(other.size(), 2u);
    EXPECT_NE(other[0].stringValue(), nullptr);
    // Even a null entry is embedded as the string "null" and not as a JSON null.
    EXPECT_EQ(*other[1].stringValue(), "null");
    const Scripts back = Scripts::fromJSON(Tree::parseJSON(json.jsonString()));
    EXPECT_EQ(back, scripts);
    EXPECT_EQ(back.hash(), scripts.hash());

    Tree missing = json;
    // A missing "other" is an error, not an empty list.
    missing.setValue(std::nullopt, "other");
    EXPECT_THROW(Scripts::fromJSON(missing), DecodeError);
}

}  // namespace
}  // namespace vellumbry
