/*
 * Pins down how a message's kinds map to raw texts, what equality and hashing take into account,
 * and which JSON is refused on reading.
 */
#include "model/WSMessage.h"

#include "model/DecodeError.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

TEST(WSMessage, KindsInOrderWithTheirRawTexts)
{
    std::vector<std::string_view> texts;
    for (const WSMessage::Kind kind : allCases<WSMessage::Kind>())
        texts.push_back(rawValue(kind));
    EXPECT_EQ(texts, (std::vector<std::string_view> { "text", "json", "xml", "binary" }));
    EXPECT_EQ(fromRawValue<WSMessage::Kind>("binary"), WSMessage::Kind::binary);
    // The lookup is case-sensitive, and an unknown text gives an empty optional rather than an
    // exception.
    EXPECT_EQ(fromRawValue<WSMessage::Kind>("JSON"), std::nullopt);
}

TEST(WSMessage, EqualityLeavesOutTheIdentifierAndHashesTheData)
{
    const WSMessage hello("Hello", WSMessage::Kind::json, R"({"hi":1})", true);
    WSMessage other = hello;
    other.id = UUID::random();
    EXPECT_EQ(hello, other);
    other.title = "Renamed";
    EXPECT_NE(hello, other);
    // The titles differ here, so equal hashes show that the title stays out of the hash; unequal
    // messages may share one.
    EXPECT_EQ(hello.hash(), other.hash());
}

TEST(WSMessage, JSONRoundTripAndRequiredSelected)
{
    const WSMessage message("Ping", WSMessage::Kind::xml, "<ping/>", false);
    const WSMessage back = WSMessage::fromJSON(Tree::parseJSON(message.toJSON().jsonString()));
    EXPECT_EQ(back, message);
    // Equality skips the identifier, so its round trip needs a check of its own.
    EXPECT_EQ(back.id, message.id);

    Tree json = message.toJSON();
    json.setValue(std::nullopt, "selected");
    EXPECT_THROW(WSMessage::fromJSON(json), DecodeError);
    json = message.toJSON();
    json.setValue(Tree::string("Text"), "kind");
    EXPECT_THROW(WSMessage::fromJSON(json), DecodeError);
}

}  // namespace
}  // namespace vellumbry
