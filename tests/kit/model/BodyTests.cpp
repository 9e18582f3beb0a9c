/*
 * Checks the request body and the smaller GraphQL body: mode texts, equality, hashing and JSON. A
 * body holds its raw text, form rows, multipart rows and files side by side, and the mode only
 * picks among them, so switching modes loses nothing. Reading needs every member, and a fault
 * inside a row is reported with its path.
 */
#include "model/Body.h"

#include "model/DecodeError.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

TEST(Body, ModesWithRawTextsLabelsAndRawTextTest)
{
    struct Case {
        Body::Mode mode;
        std::string_view raw;
        std::string_view label;
        bool sendsRaw;
    };
    // Two raw texts differ from their case names: formURLEncoded is stored as "form-urlencoded"
    // and multipart as "multipart-form". Order matters, since the loop compares each row with the
    // case at the same index.
    const Case cases[] = {
        { Body::Mode::none, "none", "No Body", false },
        { Body::Mode::json, "json", "JSON", true },
        { Body::Mode::text, "text", "Text", true },
        { Body::Mode::xml, "xml", "XML", true },
        { Body::Mode::sparql, "sparql", "SPARQL", true },
        { Body::Mode::formURLEncoded, "form-urlencoded", "Form URL-Encoded", false },
        { Body::Mode::multipart, "multipart-form", "Multipart Form", false },
        { Body::Mode::file, "file", "File", false },
    };
    // Guards the indexing below, and makes a newly added mode fail here until it has a row.
    ASSERT_EQ(allCases<Body::Mode>().size(), std::size(cases));
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const Case& test = cases[index];
        EXPECT_EQ(allCases<Body::Mode>()[index], test.mode);
        EXPECT_EQ(rawValue(test.mode), test.raw);
        EXPECT_EQ(label(test.mode), test.label);
        EXPECT_EQ(isRawText(test.mode), test.sendsRaw);
        EXPECT_EQ(fromRawValue<Body::Mode>(test.raw), test.mode);
    }
    // Case names and labels are not raw texts.
    EXPECT_EQ(fromRawValue<Body::Mode>("formURLEncoded"), std::nullopt);
    EXPECT_EQ(fromRawValue<Body::Mode>("multipart"), std::nullopt);
    EXPECT_EQ(fromRawValue<Body::Mode>("JSON"), std::nullopt);
}

TEST(Body, SwitchingModesKeepsEveryForm)
{
    Body body = Body::json(R"({"a":1})");
    EXPECT_EQ(body.mode, Body::Mode::json);
    EXPECT_EQ(body.raw, R"({"a":1})");
    // The form is filled in while the mode is json, so the rows are data that the current mode
    // does not use.
    body.form = { KeyValue("a", "1"), KeyValue("b", "2", false) };
    const Body before = body;
    body.mode = Body::Mode::formURLEncoded;
    body.mode = Body::Mode::json;
    EXPECT_EQ(body, before);

    Body other = before;
    other.mode = Body::Mode::text;
    EXPECT_NE(other, before);
    // The inner parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(Body(), (Body { Body::Mode::none, "", {}, {}, {} }));
}

TEST(Body, JSONRoundTripWithEveryForm)
{
    // All the forms hold data at once, though the mode is multipart, so a writer that saved only
    // the active form would fail the comparison.
    Body body { Body::Mode::multipart, "raw text", { KeyValue("f", "1") },
        { MultipartField("file", "", { "a.bin" }, true), MultipartField("note", "hi") },
        { FileVariant("x.json", "application/json", true) } };
    const Tree json = body.toJSON();
    EXPECT_EQ(*json["mode"], Tree::string("multipart-form"));
    const Body back = Body::fromJSON(Tree::parseJSON(json.jsonString()));
    EXPECT_EQ(back, body);
    EXPECT_EQ(back.hash(), body.hash());
    // Row identifiers are checked on their own, since equality of the bodies does not show that
    // they survived.
    EXPECT_EQ(back.multipart[0].id, body.multipart[0].id);
}

TEST(Body, ReadingFailsOnMissingMembersAndUnknownModes)
{
    // Even an empty body must carry all five members; an absent list is not read as an empty one.
    for (const char* key : { "mode", "raw", "form", "multipart", "files" }) {
        Tree json = Body().toJSON();
        json.setValue(std::nullopt, key);
        EXPECT_THROW(Body::fromJSON(json), DecodeError) << key;
    }
    Tree json = Body().toJSON();
    // This is the case name, where JSON holds the raw text "form-urlencoded".
    json.setValue(Tree::string("formURLEncoded"), "mode");
    EXPECT_THROW(Body::fromJSON(json), DecodeError);

    // A bad row fails the whole body, and the error says where.
    json = Body().toJSON();
    // The only row has a name but lacks its other required members, so the path stops at the row,
    // "form[0]", and names no member.
    json.setValue(Tree::array({ Tree::object({ { "name", Tree::string("a") } }) }), "form");
    try {
        Body::fromJSON(json);
        // Reached only if nothing was thrown; without it, a reader that accepted the bad row would
        // pass.
        ADD_FAILURE();
    } catch (const DecodeError& error) {
        EXPECT_EQ(error.path(), "form[0]");
    }
}

TEST(GraphQLBody, JSONRoundTripAndEquality)
{
    const GraphQLBody body { "query { me { id } }", R"({"a":1})" };
    EXPECT_EQ(GraphQLBody::fromJSON(Tree::parseJSON(body.toJSON().jsonString())), body);
    EXPECT_NE(body, GraphQLBody {});
    Tree json = body.toJSON();
    json.setValue(std::nullopt, "variables");
    EXPECT_THROW(GraphQLBody::fromJSON(json), DecodeError);
}

}  // namespace
}  // namespace vellumbry
