/*
 * Checks the settings for reaching an MCP server: defaults, transport texts, equality and JSON.
 * One filled-in local server serves as the sample for the equality and JSON tests, each of which
 * changes a copy of it. Row identifiers do not count for equality, but every settings field must
 * be written and read.
 */
#include "model/MCPSettings.h"

#include "model/DecodeError.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

// Sets all eight fields, and a transport other than the default, so that a field dropped on the
// way through JSON makes the round trip unequal.
MCPSettings localServer()
{
    MCPSettings settings;
    settings.transport = MCPTransport::stdio;
    settings.command = "npx";
    settings.args = { "-y", "@modelcontextprotocol/server-everything" };
    settings.env = { KeyValue("DEBUG", "1"), KeyValue("TOKEN", "{{token}}", false, "secret") };
    settings.directory = "/tmp";
    settings.protocolVersion = "2025-06-18";
    settings.tool = "echo";
    settings.arguments = R"({"message":"hi"})";
    return settings;
}

TEST(MCPSettings, DefaultIsAnEmptyHTTPServer)
{
    const MCPSettings settings;
    EXPECT_EQ(settings.transport, MCPTransport::http);
    EXPECT_TRUE(settings.command.empty() && settings.args.empty() && settings.env.empty());
    EXPECT_TRUE(settings.directory.empty() && settings.protocolVersion.empty());
    EXPECT_TRUE(settings.tool.empty() && settings.arguments.empty());
}

TEST(MCPSettings, TransportRawTexts)
{
    std::vector<std::string_view> texts;
    for (const MCPTransport transport : allCases<MCPTransport>())
        texts.push_back(rawValue(transport));
    // Compares the whole list, which fixes the order of the cases as well as their spelling.
    EXPECT_EQ(texts, (std::vector<std::string_view> { "http", "stdio", "sse" }));
    EXPECT_EQ(fromRawValue<MCPTransport>("sse"), MCPTransport::sse);
    EXPECT_EQ(fromRawValue<MCPTransport>("SSE"), std::nullopt);
}

TEST(MCPSettings, EqualityComparesEveryFieldButRowIdentifiers)
{
    const MCPSettings settings = localServer();
    MCPSettings remade = settings;
    // Only the identifier of one environment row changes, so both equality and the hash must hold.
    remade.env[0].id = UUID::random();
    EXPECT_EQ(settings, remade);
    EXPECT_EQ(settings.hash(), remade.hash());
    remade.args = { "-y" };
    EXPECT_NE(settings, remade);
    // Starts again from the sample so that the next difference is the arguments alone.
    remade = settings;
    remade.arguments = "{}";
    EXPECT_NE(settings, remade);
}

TEST(MCPSettings, JSONWritesAndRequiresEveryKey)
{
    const MCPSettings settings = localServer();
    const Tree json = settings.toJSON();
    // Stops if there are not eight members. The loop below takes its keys from this object, so it
    // could not notice one that was never written.
    ASSERT_EQ(json.pairs()->size(), 8u);
    EXPECT_EQ(*json["transport"], Tree::string("stdio"));
    EXPECT_EQ(MCPSettings::fromJSON(Tree::parseJSON(json.jsonString())), settings);

    for (const Tree::Pair& pair : *json.pairs()) {
        // Removes from a copy, leaving the object whose pairs are being walked untouched.
        Tree missing = json;
        missing.setValue(std::nullopt, pair.key);
        EXPECT_THROW(MCPSettings::fromJSON(missing), DecodeError) << pair.key;
    }
    Tree unknown = json;
    // A well-formed string, but none of the three raw texts, so reading fails and does not fall
    // back to http.
    unknown.setValue(Tree::string("websocket"), "transport");
    EXPECT_THROW(MCPSettings::fromJSON(unknown), DecodeError);
}

}  // namespace
}  // namespace vellumbry
