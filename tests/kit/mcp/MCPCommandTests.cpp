/*
 * Checks the steps from a configured command to a launch: the search path, the child's
 * environment, the lookup of the program, and the shell line shown to the user or split into
 * words. The MCPCommandTest cases pass a made-up Host over a temporary folder, so the machine's
 * own home and PATH don't matter. The quoting tests take /bin/sh as the judge and compare its
 * reading with MCPCommand's.
 */
#include "mcp/MCPCommand.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace vellumbry {
namespace {

namespace fs = std::filesystem;
using Map = std::map<std::string, std::string>;

// Creates the parent folders as well. With `executable` false the file can be read and written but
// not run, which a lookup must pass over.
void writeProgram(const fs::path& path, bool executable = true)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n";
    fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
}

// Only the current directory is created here; the home folder is just named, and tests that need
// it make it.
class MCPCommandTest : public ::testing::Test {
protected:
    MCPCommandTest()
    {
        host.home = folder / "home";
        host.currentDirectory = folder / "cwd";
        host.environment = { { "HOME", (folder / "home").string() }, { "LANG", "C.UTF-8" },
            { "PATH", "/secret/app/path" }, { "SHELL", "/bin/zsh" } };
        fs::create_directories(host.currentDirectory);
    }

    testing::TempDir folder;
    MCPCommand::Host host;
};

// A desktop session starts the app with a short PATH: the child still finds what the user's
// terminal finds, in ~/.local/bin and the system's folders, and nothing that names no folder.
TEST_F(MCPCommandTest, SearchPathIsTheAppsPathThenTheUsualFoldersEachOnceWhereTheyAre)
{
    const fs::path tools = folder / "tools";
    const fs::path local = host.home / ".local" / "bin";
    fs::create_directories(tools);
    fs::create_directories(local);
    std::ofstream(folder / "file") << "not a folder";
    // Of these entries only three survive. tools/ loses its slash and its second mention is
    // dropped; rel is relative, the empty entries name nothing, missing doesn't exist and file is
    // no folder. /usr/bin stays, and local/ becomes the same folder as ~/.local/bin, so that one
    // isn't added again.
    host.environment["PATH"] = tools.string() + "/:rel::" + (folder / "missing").string() + ":"
        + (folder / "file").string() + ":/usr/bin:" + tools.string() + ":" + local.string() + "/";

    // The system's folders this machine has, in their order: each one that exists must be there.
    const auto existing = [](std::initializer_list<const char*> folders) {
        std::string joined;
        for (const char* folder : folders) {
            if (fs::is_directory(folder))
                joined += std::string(":") + folder;
        }
        return joined;
    };
    // The expected strings count on /usr/bin. It also makes sure that existing() finds at least
    // one folder below, so that substr(1) has a leading colon to cut.
    ASSERT_TRUE(fs::is_directory("/usr/bin"));
    // /usr/bin isn't in this list because PATH has already placed it. /bin is expected even where
    // it is a link to /usr/bin: folders count as equal by their path, not by where they lead.
    EXPECT_EQ(MCPCommand::searchPath(host),
        tools.string() + ":/usr/bin:" + local.string() + existing({ "/usr/local/bin", "/bin", "/snap/bin" }));

    // No .local/bin in the home folder, no home folder at all: the system's folders alone.
    host.environment.erase("PATH");
    fs::remove_all(local);
    const std::string system = existing({ "/usr/local/bin", "/usr/bin", "/bin", "/snap/bin" }).substr(1);
    EXPECT_EQ(MCPCommand::searchPath(host), system);
    host.home.clear();
    EXPECT_EQ(MCPCommand::searchPath(host), system);
}

// SHELL is set in the host but must not reach the child, and the app's own PATH is replaced by the
// search path.
TEST_F(MCPCommandTest, EnvironmentStartsFromTheSearchPathAndFiveInheritedNames)
{
    host.environment["LOGNAME"] = "ann";
    host.environment["TMPDIR"] = "/tmp/ann";
    EXPECT_EQ(MCPCommand::environment({}, host),
        (Map { { "PATH", MCPCommand::searchPath(host) }, { "HOME", host.home.string() }, { "LANG", "C.UTF-8" },
            { "LOGNAME", "ann" }, { "TMPDIR", "/tmp/ann" } }));
    // Configured values win over inherited ones, PATH included, new names are added, and an entry
    // with an empty name is dropped.
    EXPECT_EQ(MCPCommand::environment({ { "PATH", "/opt/tools" }, { "LANG", "de" }, { "", "x" }, { "A", "1" } }, host),
        (Map { { "PATH", "/opt/tools" }, { "HOME", host.home.string() }, { "LANG", "de" }, { "LOGNAME", "ann" },
            { "TMPDIR", "/tmp/ann" }, { "A", "1" } }));
}

TEST_F(MCPCommandTest, BareNameSearchedOnPathInOrder)
{
    writeProgram(folder / "b" / "tool");
    writeProgram(folder / "a" / "tool", false);
    fs::create_directories(folder / "c" / "tool");
    // c/tool is a folder, the entry after it is empty and a/tool can't be run, so the search must
    // go on to b/tool.
    const std::string path = (folder / "c").string() + "::" + (folder / "a").string() + ":" + (folder / "b").string();
    EXPECT_EQ(MCPCommand::findProgram("  tool  ", path, std::nullopt, host), folder / "b" / "tool");
    EXPECT_EQ(MCPCommand::findProgram("tool", (folder / "a").string(), std::nullopt, host), std::nullopt);
    // The working folder isn't searched for a bare name, although b does hold a tool.
    EXPECT_EQ(MCPCommand::findProgram("tool", "", folder / "b", host), std::nullopt);
    EXPECT_EQ(MCPCommand::findProgram("   ", path, std::nullopt, host), std::nullopt);

    writeProgram(host.currentDirectory / "rel" / "tool");
    // A relative PATH entry is resolved against the host's current directory, not against the
    // working folder b.
    EXPECT_EQ(MCPCommand::findProgram("tool", "rel", folder / "b", host), host.currentDirectory / "rel" / "tool");
}

// A command with a slash in it skips the search path, which is empty throughout. It is resolved
// against the working folder if there is one, else the current directory, and ~ stands for the
// home folder. bin/run exists in both home and cwd, so a mix-up would show.
TEST_F(MCPCommandTest, PathsResolvedAgainstFolderHomeOrCurrentFolder)
{
    writeProgram(folder / "c" / "tools" / "server.sh");
    writeProgram(host.home / "bin" / "run");
    writeProgram(host.currentDirectory / "bin" / "run");
    EXPECT_EQ(
        MCPCommand::findProgram("./server.sh", "", folder / "c" / "tools", host), folder / "c" / "tools" / "server.sh");
    EXPECT_EQ(MCPCommand::findProgram("../tools/./server.sh", "", folder / "c" / "tools", host),
        folder / "c" / "tools" / "server.sh");
    EXPECT_EQ(MCPCommand::findProgram("~/bin/run", "", std::nullopt, host), host.home / "bin" / "run");
    EXPECT_EQ(MCPCommand::findProgram("bin/run", "", std::nullopt, host), host.currentDirectory / "bin" / "run");
    EXPECT_EQ(MCPCommand::findProgram((folder / "c" / "tools" / "server.sh").string(), "", std::nullopt, host),
        folder / "c" / "tools" / "server.sh");
    EXPECT_EQ(MCPCommand::findProgram("./missing.sh", "", folder / "c", host), std::nullopt);
}

// What /bin/sh prints running the command line.
std::string shellOutput(const std::string& line)
{
    // popen runs its text through a shell of its own, so the line is quoted as a single word for
    // that outer shell; the inner /bin/sh then gets it unchanged after -c.
    FILE* shell = ::popen(("/bin/sh -c " + MCPCommand::shellLine(line, {})).c_str(), "r");
    if (!shell)
        return "no shell";
    std::string output;
    char buffer[256];
    while (const std::size_t count = std::fread(buffer, 1, sizeof buffer, shell))
        output.append(buffer, count);
    // A failing shell gets a marked text, so the comparison fails visibly even if the output up to
    // then was right.
    return ::pclose(shell) == 0 ? output : "the shell failed: " + output;
}

// The line shown before a launch must be the command a shell would run: the POSIX shell reads
// each word back exactly.
TEST(MCPCommand, ShellLineReadsBackThroughAShell)
{
    const std::vector<std::string> words { "it's", "a b", "$HOME", "`id`", "caf\u00E9", "", "back\\slash", "two\nlines",
        "'", "\"q\"", "*", "~", "--x=1" };
    // printf repeats its format for each remaining argument, so every word comes out in brackets.
    // They make an empty word visible as [] and show where a word with spaces or a newline ends.
    std::vector<std::string> arguments { "[%s]" };
    arguments.insert(arguments.end(), words.begin(), words.end());
    std::string expected;
    for (const std::string& word : words)
        expected += "[" + word + "]";
    EXPECT_EQ(shellOutput(MCPCommand::shellLine("printf", arguments)), expected);
}

// Setup guides print command lines for a shell; the split must be the one a shell makes.
TEST(MCPCommand, ShellWordsSplitAsAShellSplits)
{
    const char* lines[] = { "npx -y @modelcontextprotocol/server-everything", "  node\t/srv/server.js  ",
        "uvx 'mcp server' \"a b\" c\\ d", "a''b ''", "x \"it's\" 'say \"hi\"'", "node \\\n  server.js",
        "p \"\\$HOME \\\" \\\\ \\x\"", "p 'back\\slash' caf\u00E9" };
    for (const char* line : lines) {
        const auto words = MCPCommand::shellWords(line);
        ASSERT_TRUE(words) << line;
        std::string ours;
        for (const std::string& word : *words)
            ours += "[" + word + "]";
        // The line is appended unquoted, so here /bin/sh does the splitting. The samples contain
        // no unquoted $ or *, which a shell would expand and a plain split would not.
        EXPECT_EQ(ours, shellOutput(std::string("printf '[%s]' ") + line)) << line;
    }
    EXPECT_EQ(MCPCommand::shellWords("npx -y 'my server'"), (std::vector<std::string> { "npx", "-y", "my server" }));
    // A blank line is valid and gives no words, while an open quote or a trailing backslash gives
    // nullopt, so a caller can tell nothing entered from not finished.
    EXPECT_EQ(MCPCommand::shellWords("  "), std::vector<std::string> {});
    for (const char* open : { "node 'server.js", "node \"a", "node a\\" })
        EXPECT_EQ(MCPCommand::shellWords(open), std::nullopt) << open;
}

TEST(MCPCommand, HostReadsThisProcess)
{
    const MCPCommand::Host host = MCPCommand::Host::current();
    // Checked first because the comparison below would build a string from a null pointer.
    ASSERT_NE(std::getenv("PATH"), nullptr);
    EXPECT_EQ(host.environment.at("PATH"), std::getenv("PATH"));
    EXPECT_FALSE(host.home.empty());
    EXPECT_EQ(host.currentDirectory, fs::current_path());
}

// Words made only of harmless characters stay bare to keep the line readable; others go in single
// quotes, where a shell expands nothing. A single quote can't stand inside those, so it's becomes
// 'it'\''s': close, an escaped quote, open again. An empty word needs '' or it would vanish.
TEST(MCPCommand, ShellLineQuotesWhatAShellWouldRead)
{
    EXPECT_EQ(MCPCommand::shellLine("/usr/local/bin/node",
                  { "--port=8080", "it's", "a b", "$HOME", "caf\u00E9", "", "~", "*.js", "a@b%c+d,e:f_g" }),
        "/usr/local/bin/node --port=8080 'it'\\''s' 'a b' '$HOME' 'caf\u00E9' '' '~' '*.js' a@b%c+d,e:f_g");
    EXPECT_EQ(MCPCommand::shellLine("/My Apps/srv", {}), "'/My Apps/srv'");
}

} // namespace
} // namespace vellumbry
