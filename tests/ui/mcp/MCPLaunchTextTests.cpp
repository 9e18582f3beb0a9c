/*
 * Checks the text that MCPLaunchText::make builds from a pending launch: command line,
 * environment, explanation and folder. launchOf() fills in the launch by hand, so no window or
 * process is needed, and lines() turns the resulting environment into strings that can be compared
 * in one go. The tests take masking first, then escaping and quoting, then the parts that depend
 * on a name, folder or executable being there.
 */
#include "mcp/MCPLaunchText.h"

#include <gtest/gtest.h>

namespace vellumbry::app {
namespace {

// The mask is three bullets for a secret of any length, even an empty one such as ENV_SECRET, so
// it doesn't give the length away.
const std::string mask = "\u2022\u2022\u2022";

// Secrets can be declared in two ways: secretNames lists variables whose values are secret, and
// masking carries secret values themselves. The connection gets no directory, so a test that wants
// a folder line has to set one.
PendingLaunch launchOf(std::map<std::string, std::string> environment, std::vector<std::string> arguments,
    std::vector<std::string> secretNames = {}, MCPLogMasking masking = {})
{
    MCPConnection connection;
    connection.transport = MCPTransport::stdio;
    connection.executable = "/usr/local/bin/node";
    connection.arguments = std::move(arguments);
    connection.environment = std::move(environment);
    return PendingLaunch { nullptr, "files.yml", std::move(connection), std::move(secretNames), std::move(masking) };
}

// Keeps the order of text.environment, so that comparing the result checks the sorting too.
std::vector<std::string> lines(const MCPLaunchText& text)
{
    std::vector<std::string> result;
    for (const MCPLaunchText::Variable& variable : text.environment)
        result.push_back(variable.line());
    return result;
}

} // namespace

// A value counts as secret by its variable's name (API_TOKEN, db-password), by secretNames
// (MY_KEY) or by the masking (KEYRING_VALUE). It is then hidden inside other texts as well: in
// DB_URL both kr-secret and sk-live-123 become bullets, while the rest of the URL stays readable.
TEST(MCPLaunchText, ShowsTheWholeEnvironmentSortedWithSecretValuesMaskedWhereverTheyAppear)
{
    // MY_KEY came from a lone {{key}} reference, so the model names it; KEYRING_VALUE's name looks
    // harmless but its value came from the keyring; DB_URL and an argument spell both out.
    const PendingLaunch launch = launchOf(
        {
            { "PATH", "/usr/bin:/bin" },
            { "HOME", "/home/ann" },
            { "LANG", "C.UTF-8" },
            { "LOGNAME", "ann" },
            { "TMPDIR", "/tmp" },
            { "USER", "ann" },
            { "API_TOKEN", "t-1" },
            { "db-password", "hunter2" },
            { "x_bearer_value", "b-2" },
            { "MODE", "fast" },
            { "MY_KEY", "sk-live-123" },
            { "KEYRING_VALUE", "kr-secret" },
            { "DB_URL", "postgres://u:kr-secret@db/?key=sk-live-123" },
            { "ENV_SECRET", "" },
        },
        { "--key", "sk-live-123", "--db=postgres://u:kr-secret@db", "--password=hunter2", "plain" }, { "MY_KEY" },
        MCPLogMasking({ "kr-secret" }));
    const MCPLaunchText text = MCPLaunchText::make(launch, "files");

    // The order is by byte, so the lowercase names come after USER.
    EXPECT_EQ(lines(text),
        (std::vector<std::string> {
            "API_TOKEN=" + mask,
            "DB_URL=postgres://u:" + mask + "@db/?key=" + mask,
            "ENV_SECRET=" + mask,
            "HOME=/home/ann",
            "KEYRING_VALUE=" + mask,
            "LANG=C.UTF-8",
            "LOGNAME=ann",
            "MODE=fast",
            "MY_KEY=" + mask,
            "PATH=/usr/bin:/bin",
            "TMPDIR=/tmp",
            "USER=ann",
            "db-password=" + mask,
            "x_bearer_value=" + mask,
        }));
    EXPECT_EQ(text.commandLine,
        "/usr/local/bin/node --key '" + mask + "' '--db=postgres://u:" + mask + "@db' '--password=" + mask + "' plain");
    // Searches for the bare secrets as well, apart from the exact texts expected above.
    for (const std::string_view secret : { "sk-live-123", "kr-secret", "hunter2", "t-1", "b-2" }) {
        EXPECT_EQ(text.commandLine.find(secret), std::string::npos) << secret;
        for (const std::string& line : lines(text))
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

TEST(MCPLaunchText, WritesOutControlAndBidirectionalCharactersAndQuotesForAShell)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string commandLine;
    };
    const Case cases[] = {
        { { "--port=8080" }, "/usr/local/bin/node --port=8080" },
        { { "it's", "a b", "" }, "/usr/local/bin/node 'it'\\''s' 'a b' ''" },
        // Right-to-left override: "exe.txt" would read as "txt.exe".
        { { "\u202Etxt.exe" }, "/usr/local/bin/node '\\u{202E}txt.exe'" },
        { { "two\nlines", "bell\a" }, "/usr/local/bin/node 'two\\u{000A}lines' 'bell\\u{0007}'" },
        { { "C:\\dir" }, "/usr/local/bin/node 'C:\\\\dir'" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        EXPECT_EQ(MCPLaunchText::make(launchOf({}, c.arguments), "x").commandLine, c.commandLine);
    }

    const MCPLaunchText text = MCPLaunchText::make(launchOf({ { "NOTE", "a\u2066b\rc" } }, {}), "x");
    EXPECT_EQ(lines(text), (std::vector<std::string> { "NOTE=a\\u{2066}b\\u{000D}c" }));
}

TEST(MCPLaunchText, NamesTheRequestAndTheWorkingFolder)
{
    PendingLaunch launch = launchOf({}, {});
    const MCPLaunchText named = MCPLaunchText::make(launch, "files");
    EXPECT_EQ(named.explanation,
        "\u201Cfiles\u201D runs a program on this computer to talk to its MCP server. It runs with your permissions, "
        "so run it only if you trust it and whoever wrote the collection. Vellumbry runs it directly, not through "
        "a shell.");
    EXPECT_FALSE(named.folderLine);
    EXPECT_TRUE(named.environment.empty());

    launch.connection.directory = "/tmp/srv";
    const MCPLaunchText gone = MCPLaunchText::make(launch, std::nullopt);
    EXPECT_EQ(gone.explanation.substr(0, gone.explanation.find(" runs")), "\u201CThis request\u201D");
    EXPECT_EQ(gone.folderLine, "in /tmp/srv");

    // Without an executable there is no command line at all, not one made of the arguments alone.
    launch.connection.executable.reset();
    EXPECT_EQ(MCPLaunchText::make(launch, "x").commandLine, "");
}

} // namespace vellumbry::app
