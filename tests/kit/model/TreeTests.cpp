/*
 * Pins down Tree apart from its text formats: lookup and change by key, reading scalars as bool,
 * integer or double, the text made for a double, and equality with hashing. An object is an
 * ordered list of pairs that may repeat a key, and a number is held as text; many of the
 * expectations follow from these two points.
 */
#include "model/Tree.h"

#include <gtest/gtest.h>

#include <limits>

namespace vellumbry {
namespace {

// Has the key "a" at index 0 and again at index 2, for the tests on duplicates.
Tree twoA()
{
    return Tree::object({ { "a", Tree(1) }, { "b", Tree::string("x") }, { "a", Tree(2) } });
}

TEST(Tree, LookupAndSetValueTouchOnlyTheFirstPairWithTheKey)
{
    Tree tree = twoA();
    ASSERT_NE(tree["a"], nullptr);
    EXPECT_EQ(*tree["a"], Tree(1));

    tree.setValue(Tree::string("y"), "a");
    EXPECT_EQ(tree.pairs()->at(0).value, Tree::string("y"));
    EXPECT_EQ(tree.pairs()->at(2).value, Tree(2));

    // Removing the first "a" uncovers the second, so the key is still found afterwards.
    tree.setValue(std::nullopt, "a");
    ASSERT_EQ(tree.pairs()->size(), 2u);
    EXPECT_EQ(*tree["a"], Tree(2));

    const Tree before = tree;
    tree.setValue(std::nullopt, "missing");
    EXPECT_EQ(tree, before);
    tree.setValue(Tree::null(), "c");
    EXPECT_EQ(tree.pairs()->back().key, "c");

    // Setting a key on an array does nothing, and looking one up in a string gives a null pointer;
    // neither throws.
    Tree array = Tree::array({ Tree(1) });
    array.setValue(Tree(2), "a");
    EXPECT_EQ(array, Tree::array({ Tree(1) }));
    EXPECT_EQ(Tree::string("s")["a"], nullptr);
}

TEST(Tree, ScalarReadings)
{
    EXPECT_EQ(Tree::string("TRUE").boolValue(), true);
    EXPECT_EQ(Tree::string("yes").boolValue(), std::nullopt);
    EXPECT_EQ(Tree::number("1").boolValue(), std::nullopt);
    EXPECT_EQ(Tree::boolean(false).scalarText(), "false");
    EXPECT_EQ(Tree::number("12").stringValue(), nullptr);

    struct Case {
        Tree tree;
        std::optional<std::int64_t> expected;
    };
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. Underscores count in a number
    // node but not in a string. The last literal is one above the largest std::int64_t and gives
    // no value instead of wrapping or clamping.
    const Case cases[] = {
        { Tree::number("1_000"), 1000 },
        { Tree::string("1_000"), std::nullopt },
        { Tree::number("2.5"), 3 },
        { Tree::number("-2.5"), -3 },
        { Tree::number("1e300"), std::nullopt },
        { Tree::string(" 5"), std::nullopt },
        { Tree::number("0x10"), 16 },
        { Tree::number("nan"), std::nullopt },
        { Tree::number("9223372036854775808"), std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.tree.intValue(), c.expected) << c.tree.scalarText().value_or("?");
}

TEST(Tree, DoubleReadingRule)
{
    EXPECT_EQ(readDouble(".5"), 0.5);
    EXPECT_EQ(readDouble("5."), 5.0);
    EXPECT_EQ(readDouble("1e5"), 1e5);
    EXPECT_EQ(readDouble("0x10"), 16.0);
    EXPECT_TRUE(readDouble("INF").has_value());
    // strtod alone would skip leading white space and stop before trailing text, so the rule has
    // to be stricter.
    for (const char* bad : { "", "1e", "--1", "1_0", " 1", "\t1", "1 " })
        EXPECT_EQ(readDouble(bad), std::nullopt) << bad;
    // The literal is split because "\01" would be one octal escape. The explicit length keeps the
    // zero byte, at which a C string would end.
    EXPECT_EQ(readDouble(std::string_view("\0" "1", 2)), std::nullopt);
}

TEST(Tree, NumberText)
{
    EXPECT_EQ(Tree::numberText(1.0), "1");
    EXPECT_EQ(Tree::numberText(-0.0), "0");
    EXPECT_EQ(Tree::numberText(-12.0), "-12");
    EXPECT_EQ(Tree::numberText(0.1), "0.1");
    EXPECT_EQ(Tree::numberText(2.5), "2.5");
    // This whole value still gets plain digits. 1e15 no longer does, and its text only has to read
    // back as the same double.
    EXPECT_EQ(Tree::numberText(999999999999999.0), "999999999999999");
    EXPECT_EQ(readDouble(Tree::numberText(1e15)), 1e15);
    EXPECT_NE(Tree::numberText(1e15), "1000000000000000");
}

TEST(Tree, EqualityAndHashing)
{
    EXPECT_NE(Tree::number("1.0"), Tree::number("1"));
    EXPECT_NE(Tree::number("1"), Tree::string("1"));
    EXPECT_NE(Tree::object({ { "a", Tree(1) }, { "b", Tree(2) } }),
        Tree::object({ { "b", Tree(2) }, { "a", Tree(1) } }));
    EXPECT_EQ(twoA(), twoA());
    EXPECT_EQ(twoA().hash(), twoA().hash());
    // The same letter as one code point and as e plus a combining accent: canonically equivalent
    // keys are equal, so they must hash alike.
    const Tree nfcKey = Tree::object({ { "caf\xC3\xA9", Tree::null() } });
    const Tree nfdKey = Tree::object({ { "cafe\xCC\x81", Tree::null() } });
    EXPECT_EQ(nfcKey, nfdKey);
    EXPECT_EQ(nfcKey.hash(), nfdKey.hash());
}

TEST(Tree, ObjectCompactingDropsAbsentValues)
{
    const Tree tree = Tree::objectCompacting({
        { "a", std::nullopt }, { "b", Tree::string("x") } });
    EXPECT_EQ(tree, Tree::object({ { "b", Tree::string("x") } }));
}

}  // namespace
}  // namespace vellumbry
