/*
 * Checks how MCPConnection::resolve turns a request, a set of variables and a description of the
 * host into something that can be started: a program with arguments, environment and working
 * folder, or an HTTP request. The fixture lays out a temporary folder tree and a stdio request; a
 * test then changes some fields and resolves again. Failures are compared by their exact message,
 * which resolveError extracts from the exception. The last test calls the substitution helper
 * directly, without the fixture's resolve.
 */
#include "mcp/MCPConnection.h"

#include "building/BuildError.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vellumbry {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// GoogleTest builds a fresh fixture for each test, so a test may change host, context or request
// freely without affecting another. The temporary folder is the first member, so it exists before
// the constructor body derives the other paths from it.
class MCPConnectionTest : public ::testing::Test {
protected:
    MCPConnectionTest()
    {
        host.home = folder / "home";
        host.currentDirectory = folder / "cwd";
        // PATH is left out here on purpose: a test that looks a program up by bare name has to
        // supply it, in the request's own environment or in the host's.
        host.environment = { { "HOME", host.home.string() }, { "USER", "ann" } };
        fs::create_directories(host.currentDirectory);
        bin = folder / "bin";
        writeProgram(bin / "server");
        // This folder is not created here. The working folder tests still resolve to paths inside
        // it, so resolving must not require the directory to exist.
        context.root = folder / "collection";
        context.environment = { { "token", "s3cret" }, { "port", "8080" } };
        request.kind = RequestKind::mcp;
        request.mcp.transport = MCPTransport::stdio;
    }

    static void writeProgram(const fs::path& path)
    {
        fs::create_directories(path.parent_path());
        // The stream is a temporary, so the file is closed at the end of this statement, before
        // its permissions are changed.
        std::ofstream(path) << "#!/bin/sh\n";
        // The owner's execute bit matters: these files stand for programs that the lookup should
        // accept as runnable.
        fs::permissions(path, fs::perms::owner_all);
    }

    MCPConnection resolve() const { return MCPConnection::resolve(request, APICollection("c"), context, host); }

    // Returns the message of the ParseError that resolving throws. The fallback text makes an
    // unexpected success show up as a readable mismatch, while an exception of another type
    // escapes and fails the test.
    std::string resolveError() const
    {
        try {
            resolve();
        } catch (const ParseError& error) {
            return error.message();
        }
        return "no error";
    }

    testing::TempDir folder;
    fs::path bin;
    MCPCommand::Host host;
    SendContext context;
    APIRequest request;
};

TEST_F(MCPConnectionTest, LocalCommandResolvedWithItsEnvironment)
{
    request.mcp.command = "server";
    // A known variable is filled in, so the first argument becomes --port=8080. An unknown
    // reference stays as typed, and the empty argument keeps its place in the list.
    request.mcp.args = { "--port={{port}}", "", "{{missing}}" };
    // These rows cover the merge rules. The row built with false and the row without a name are
    // dropped, and their references are not reported either. The later A replaces the earlier one,
    // while a stays separate because names are case-sensitive. An unresolved reference in a name
    // is kept literally.
    request.mcp.env = { KeyValue("PATH", bin.string()), KeyValue("API_TOKEN", "{{token}}"),
        KeyValue("OFF", "{{off}}", false), KeyValue("", "{{blank}}"), KeyValue("A", "1"), KeyValue("A", "2"),
        KeyValue("a", "3"), KeyValue("{{nothing}}", "x") };
    // The blanks around the folder are trimmed before it is joined to the collection root, whereas
    // the protocol revision on the next line comes back with its blanks.
    request.mcp.directory = "  {{missing}}  ";
    request.mcp.protocolVersion = " 2025-06-18 ";
    // The tool name plays no part in connecting, so toolName must not appear among the unresolved
    // names below.
    request.mcp.tool = "{{toolName}}";

    const MCPConnection connection = resolve();
    EXPECT_EQ(connection.transport, MCPTransport::stdio);
    EXPECT_FALSE(connection.http);
    EXPECT_EQ(connection.executable, bin / "server");
    EXPECT_EQ(connection.arguments, (Names { "--port=8080", "", "{{missing}}" }));
    // The host's HOME and USER are the base, and the rows of the request are laid over them.
    EXPECT_EQ(connection.environment,
        (std::map<std::string, std::string> { { "PATH", bin.string() }, { "HOME", host.home.string() },
            { "USER", "ann" }, { "API_TOKEN", "s3cret" }, { "A", "2" }, { "a", "3" }, { "{{nothing}}", "x" } }));
    EXPECT_EQ(connection.directory, folder / "collection" / "{{missing}}");
    EXPECT_EQ(connection.protocolVersion, " 2025-06-18 ");
    // The environment is read first, which gives nothing. The folder then gives missing, and the
    // same name in the arguments is not listed again.
    EXPECT_EQ(connection.unresolved, (Names { "nothing", "missing" }));
    // Quoting is applied where a shell would need it: the empty argument is shown as a pair of
    // quotes, and the one with braces is wrapped in them.
    EXPECT_EQ(connection.commandLine(), (bin / "server").string() + " --port=8080 '' '{{missing}}'");
}

// Fixes the order in which fields are substituted: environment rows with the name before the
// value, then the folder, the program and the arguments. The name e1 occurs in both the
// environment and the arguments, and is listed once, at its first use.
TEST_F(MCPConnectionTest, UnresolvedNamesInStepOrder)
{
    // A program whose name is the reference as typed, so that the lookup finds it.
    writeProgram(bin / "{{p}}");
    request.mcp.command = "{{p}}";
    request.mcp.args = { "{{a}}", "{{e1}}" };
    request.mcp.env = { KeyValue("{{e1}}", "{{e2}}"), KeyValue("PATH", bin.string()), KeyValue("X", "{{e3}}") };
    request.mcp.directory = "{{d}}";
    EXPECT_EQ(resolve().unresolved, (Names { "e1", "e2", "e3", "d", "p", "a" }));
}

// A relative folder is joined to the collection root, an absolute one is kept, and a leading ~/
// stands for the host's home. A lone ~ or ~ann gets no such treatment and counts as an ordinary
// relative name.
TEST_F(MCPConnectionTest, WorkingFolder)
{
    // A full path keeps the program lookup independent of PATH and of the folder being varied.
    request.mcp.command = (bin / "server").string();
    const struct {
        const char* typed;
        std::optional<fs::path> expected;
    } cases[] = {
        { "", folder / "collection" },
        { "  \t", folder / "collection" },
        { "tools", folder / "collection" / "tools" },
        { "/abs/dir", fs::path("/abs/dir") },
        { "~/work", folder / "home" / "work" },
        { "~", folder / "collection" / "~" },
        { "~ann/x", folder / "collection" / "~ann/x" },
    };
    for (const auto& c : cases) {
        request.mcp.directory = c.typed;
        EXPECT_EQ(resolve().directory, c.expected) << c.typed;
    }
    // Without a collection root, a blank folder resolves to no folder at all, and a relative one
    // falls back to the host's current directory.
    context.root.reset();
    request.mcp.directory = "";
    EXPECT_EQ(resolve().directory, std::nullopt);
    request.mcp.directory = "tools";
    EXPECT_EQ(resolve().directory, host.currentDirectory / "tools");
}

// A program given with a relative path is looked up from the resolved working folder, here
// collection/tools, so the folder has to be settled before the program.
TEST_F(MCPConnectionTest, RelativeProgramFoundInWorkingFolder)
{
    writeProgram(folder / "collection" / "tools" / "server.sh");
    request.mcp.command = "./server.sh";
    request.mcp.directory = "tools";
    EXPECT_EQ(resolve().executable, folder / "collection" / "tools" / "server.sh");
}

// What pipx and uvx install lands in ~/.local/bin, which a desktop session's PATH often lacks.
TEST_F(MCPConnectionTest, AProgramInTheHomeFoldersLocalBinIsFoundAndPassedOnInPATH)
{
    const fs::path local = host.home / ".local" / "bin";
    writeProgram(local / "fake-mcp-server");
    host.environment["PATH"] = "/usr/bin:/bin";
    request.mcp.command = "fake-mcp-server";

    const MCPConnection connection = resolve();
    EXPECT_EQ(connection.executable, local / "fake-mcp-server");
    EXPECT_EQ(connection.commandLine(), (local / "fake-mcp-server").string());
    const std::string path = connection.environment.at("PATH");
    // The home folder's entry must come after the inherited ones, so that it cannot take
    // precedence over them. Only the start is compared, which leaves room for further folders
    // behind it.
    EXPECT_TRUE(path.starts_with("/usr/bin:/bin:" + local.string())) << path;
}

TEST_F(MCPConnectionTest, ProgramFailures)
{
    // The program field is judged after substitution, so a reference that resolves to nothing
    // counts as no program typed.
    request.mcp.command = "  {{empty}} ";
    context.environment["empty"] = "";
    EXPECT_EQ(resolveError(), "Type the program to run, like /usr/local/bin/node or npx.");

    // A name with a slash is treated as a path, so the message does not mention PATH. It quotes
    // the text as typed, not the expanded home path.
    request.mcp.command = "~/bin/run";
    EXPECT_EQ(resolveError(), "There\u2019s no program at \u201C~/bin/run\u201D that Vellumbry can run.");

    // The message quotes the field with its blanks and names the PATH that was searched, which is
    // the request's own.
    request.mcp.command = "  nosuchprogram  ";
    request.mcp.env = { KeyValue("PATH", "/opt/tools") };
    EXPECT_EQ(resolveError(),
        "Couldn\u2019t find \u201C  nosuchprogram  \u201D in PATH (/opt/tools). Type its full "
        "path, or set PATH on the Server tab.");

    request.mcp.env = { KeyValue("PATH", "") };
    request.mcp.command = "server";
    EXPECT_EQ(resolveError(),
        "Couldn\u2019t find \u201Cserver\u201D in PATH (). Type its full path, or set PATH on the Server tab.");
}

// MCP setup guides print whole command lines; typed into the program field, the first word is
// the program and the rest its arguments.
TEST_F(MCPConnectionTest, AWholeCommandLineInTheProgramFieldIsSaidToBeOne)
{
    writeProgram(bin / "node");
    // This program has a space in its own path, so splitting at blanks alone would mistake it for
    // a program with an argument.
    writeProgram(folder / "My Apps" / "srv");
    request.mcp.env = { KeyValue("PATH", bin.string()) };
    struct Case {
        std::string command;
        // No value means the text is not taken for a whole command line.
        std::optional<std::vector<std::string>> words;
    };
    const Case cases[] = {
        { "node /srv/server.js --port 1", Names { "node", "/srv/server.js", "--port", "1" } },
        { "  node 'my server.js'  ", Names { "node", "my server.js" } },
        { bin.string() + "/node server.js", Names { bin.string() + "/node", "server.js" } },
        // A first word that is no program, one quote left open, a program whose own name has a space.
        { "nothere server.js", std::nullopt },
        { "node 'server.js", std::nullopt },
        { (folder / "My Apps" / "srv").string(), std::nullopt },
        { "node", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        request.mcp.command = c.command;
        EXPECT_EQ(MCPConnection::commandLineWords(request.mcp, context.root, host), c.words);
        if (c.words) {
            // Where words were found, resolving must fail with advice that names the first word,
            // so both functions have to agree on what counts as a command line.
            EXPECT_EQ(resolveError(),
                "\u201C" + c.command + "\u201D is a whole command line, but Vellumbry runs one program: \u201C"
                    + c.words->front()
                    + "\u201D. Move the rest to the arguments on the Server tab, one per line (the tab offers to do "
                      "it).");
        }
    }
    // The first word is no program here, so the ordinary lookup error appears and quotes the whole
    // text as one name.
    request.mcp.command = "nothere server.js";
    EXPECT_EQ(resolveError(),
        "Couldn\u2019t find \u201Cnothere server.js\u201D in PATH (" + bin.string()
            + "). Type its full path, or set PATH on the Server tab.");
}

// The revision check applies to the stdio and HTTP transports alike, with the same message.
TEST_F(MCPConnectionTest, RevisionWithLineBreakIsRefused)
{
    request.mcp.command = (bin / "server").string();
    request.mcp.protocolVersion = "2025-06-18\r\nX-Injected: 1";
    EXPECT_EQ(resolveError(), "The protocol revision can\u2019t hold line breaks or other control characters.");
    request.mcp.transport = MCPTransport::http;
    request.url = "http://127.0.0.1:1/mcp";
    EXPECT_EQ(resolveError(), "The protocol revision can\u2019t hold line breaks or other control characters.");
    // A tab is a control character too, yet blanks around the revision are accepted; the refusal
    // concerns what lies inside it.
    request.mcp.protocolVersion = "\t2025-06-18 ";
    EXPECT_NO_THROW(resolve());
}

TEST_F(MCPConnectionTest, HTTPTransportBuildsAPostRequest)
{
    // The sse transport takes the HTTP path as well, so the program field may stay blank and the
    // stdio results below must remain unset.
    request.mcp.transport = MCPTransport::sse;
    request.mcp.command = "";
    request.method = "GET";
    request.url = "http://127.0.0.1:{{port}}/mcp?key={{token}}&v={{unknown}}";
    request.headers = { KeyValue("X-Trace", "{{trace}}") };
    request.auth = Auth::bearer("{{token}}");
    request.mcp.protocolVersion = "2025-03-26";

    const MCPConnection connection = resolve();
    EXPECT_EQ(connection.transport, MCPTransport::sse);
    ASSERT_TRUE(connection.http);
    EXPECT_EQ(connection.http->method, "POST");
    // The unresolved reference stays in the URL with its braces percent-encoded, while known ones
    // are replaced.
    EXPECT_EQ(connection.http->url, "http://127.0.0.1:8080/mcp?key=s3cret&v=%7B%7Bunknown%7D%7D");
    EXPECT_EQ(connection.http->header("Authorization"), "Bearer s3cret");
    // Names from the URL come before names from the headers.
    EXPECT_EQ(connection.unresolved, (Names { "unknown", "trace" }));
    EXPECT_FALSE(connection.executable);
    EXPECT_TRUE(connection.arguments.empty() && connection.environment.empty());
    EXPECT_FALSE(connection.directory);
    EXPECT_EQ(connection.protocolVersion, "2025-03-26");
    EXPECT_EQ(connection.commandLine(), "");
}

// A failure to build the HTTP request reaches the caller as a BuildError, a different type from
// the ParseError that resolveError catches.
TEST_F(MCPConnectionTest, HTTPBuildErrorsPassUnchanged)
{
    request.mcp.transport = MCPTransport::http;
    request.url = "";
    EXPECT_THROW(resolve(), BuildError);
}

TEST_F(MCPConnectionTest, AppendUnresolvedAddsEachNameOnce)
{
    const Interpolator scope(VariableScope { { { { "a", "1" } } } }, context.dynamic);
    // The list already holds b, and c occurs twice in the text. The call must therefore add a
    // single c, leave both unknown references in the returned text and replace a with 1.
    Names unresolved { "b" };
    EXPECT_EQ(MCPConnection::appendUnresolved("{{a}}-{{b}}-{{c}}-{{c}}", scope, unresolved), "1-{{b}}-{{c}}-{{c}}");
    EXPECT_EQ(unresolved, (Names { "b", "c" }));
}

} // namespace
} // namespace vellumbry
