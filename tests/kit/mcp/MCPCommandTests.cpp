#include "mcp/MCPCommand.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace vellumbry {
namespace {

namespace fs = std::filesystem;
using Map = std::map<std::string, std::string>;

void writeProgram(const fs::path& path, bool executable = true)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n";
    fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
}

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

TEST_F(MCPCommandTest, EnvironmentStartsFromDefaultPathAndFiveInheritedNames)
{
    EXPECT_EQ(MCPCommand::environment({}, host),
        (Map { { "PATH", std::string(MCPCommand::defaultSearchPath) }, { "HOME", host.home.string() },
            { "LANG", "C.UTF-8" } }));
    EXPECT_EQ(MCPCommand::environment({ { "PATH", "/opt/tools" }, { "LANG", "de" }, { "", "x" }, { "A", "1" } }, host),
        (Map { { "PATH", "/opt/tools" }, { "HOME", host.home.string() }, { "LANG", "de" }, { "A", "1" } }));
    EXPECT_EQ(MCPCommand::defaultSearchPath.size(), 62u);
}

TEST_F(MCPCommandTest, BareNameSearchedOnPathInOrder)
{
    writeProgram(folder / "b" / "tool");
    writeProgram(folder / "a" / "tool", false);
    fs::create_directories(folder / "c" / "tool");
    const std::string path = (folder / "c").string() + "::" + (folder / "a").string() + ":" + (folder / "b").string();
    EXPECT_EQ(MCPCommand::findProgram("  tool  ", path, std::nullopt, host), folder / "b" / "tool");
    EXPECT_EQ(MCPCommand::findProgram("tool", (folder / "a").string(), std::nullopt, host), std::nullopt);
    EXPECT_EQ(MCPCommand::findProgram("tool", "", folder / "b", host), std::nullopt);
    EXPECT_EQ(MCPCommand::findProgram("   ", path, std::nullopt, host), std::nullopt);

    writeProgram(host.currentDirectory / "rel" / "tool");
    EXPECT_EQ(MCPCommand::findProgram("tool", "rel", folder / "b", host), host.currentDirectory / "rel" / "tool");
}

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

// The line shown before a launch must be the command a shell would run: the POSIX shell reads
// each word back exactly.
TEST(MCPCommand, ShellLineReadsBackThroughAShell)
{
    const std::vector<std::string> words { "it's", "a b", "$HOME", "`id`", "caf\u00E9", "", "back\\slash", "two\nlines",
        "'", "\"q\"", "*", "~", "--x=1" };
    std::vector<std::string> arguments { "[%s]" };
    arguments.insert(arguments.end(), words.begin(), words.end());
    const std::string line = MCPCommand::shellLine("printf", arguments);
    FILE* shell = ::popen(("/bin/sh -c " + MCPCommand::shellLine(line, {})).c_str(), "r");
    ASSERT_NE(shell, nullptr);
    std::string output;
    char buffer[256];
    while (const std::size_t count = std::fread(buffer, 1, sizeof buffer, shell))
        output.append(buffer, count);
    EXPECT_EQ(::pclose(shell), 0);
    std::string expected;
    for (const std::string& word : words)
        expected += "[" + word + "]";
    EXPECT_EQ(output, expected);
}

TEST(MCPCommand, HostReadsThisProcess)
{
    const MCPCommand::Host host = MCPCommand::Host::current();
    ASSERT_NE(std::getenv("PATH"), nullptr);
    EXPECT_EQ(host.environment.at("PATH"), std::getenv("PATH"));
    EXPECT_FALSE(host.home.empty());
    EXPECT_EQ(host.currentDirectory, fs::current_path());
}

TEST(MCPCommand, ShellLineQuotesWhatAShellWouldRead)
{
    EXPECT_EQ(MCPCommand::shellLine("/usr/local/bin/node",
                  { "--port=8080", "it's", "a b", "$HOME", "caf\u00E9", "", "~", "*.js", "a@b%c+d,e:f_g" }),
        "/usr/local/bin/node --port=8080 'it'\\''s' 'a b' '$HOME' 'caf\u00E9' '' '~' '*.js' a@b%c+d,e:f_g");
    EXPECT_EQ(MCPCommand::shellLine("/My Apps/srv", {}), "'/My Apps/srv'");
}

} // namespace
} // namespace vellumbry
