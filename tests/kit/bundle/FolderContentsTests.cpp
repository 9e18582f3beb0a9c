#include "bundle/FolderContents.h"

#include "FolderBuilder.h"
#include "support/TempDir.h"
#include "support/WithoutRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

namespace vellumbry {
namespace {

using testing::putFile;
using testing::putFolder;

std::vector<std::string> paths(const MCPBContents& contents)
{
    std::vector<std::string> out;
    for (const MCPBFile& file : contents.files)
        out.push_back(file.path);
    return out;
}

TEST(FolderContents, BuiltInRulesAndTheirReasons)
{
    struct Case {
        const char* relative;
        bool isDirectory;
        MCPBServerType type;
        std::optional<std::string> reason;
    };
    const MCPBServerType node = MCPBServerType::node;
    const Case cases[] = {
        { ".env", false, node, "secrets (.env files are never bundled)" },
        { "config/.env.production", false, node, "secrets (.env files are never bundled)" },
        { ".env.example", false, node, std::nullopt },
        { ".env.sample", false, node, std::nullopt },
        { ".env.template", false, node, std::nullopt },
        { ".environment", false, node, std::nullopt },
        { ".npmrc", false, node, "credentials (package-manager settings can hold registry tokens)" },
        { "server/.yarnrc", false, node, "credentials (package-manager settings can hold registry tokens)" },
        { ".yarnrc.yml", false, node, "credentials (package-manager settings can hold registry tokens)" },
        { "._icon.png", false, node, "macOS file info" },
        { ".git", false, node, "version control" },  // a worktree's .git file
        { "vendor/.hg", true, node, "version control" },
        { ".vscode", true, node, "editor settings" },
        { "coverage", true, node, "cache" },
        { "coverage", false, node, std::nullopt },
        { "src/__pycache__", true, MCPBServerType::python, "cache" },
        { ".venv", true, MCPBServerType::uv, "uv installs the dependencies" },
        { ".venv", true, MCPBServerType::python, std::nullopt },
        { "old/weather.mcpb", false, node, "an older bundle" },
        { "weather.dxt", false, node, "an older bundle" },
        { "weather.mcpb", true, node, std::nullopt },
        { "manifest.json", false, node, "replaced by the manifest from this form" },
        { "server/manifest.json", false, node, std::nullopt },
        { ".mcpbignore", false, node, "the ignore list itself" },
        { "server/.mcpbignore", false, node, std::nullopt },
        { "certs/client.key", false, node, "a private key or certificate" },
        { "cert.pem", false, node, "a private key or certificate" },
        { "id.p12", false, node, "a private key or certificate" },
        { "keys.key", true, node, std::nullopt },
        { "node_modules", true, node, std::nullopt },
        { "server/lib", true, MCPBServerType::uv, std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MCPBPacker::skipReason(c.relative, c.isDirectory, c.type), c.reason) << c.relative;
}

TEST(FolderContents, UnsafeNames)
{
    struct Case {
        std::string relative;
        std::optional<std::string> reason;
    };
    const Case cases[] = {
        { "server/index.js", std::nullopt },
        { "données/é.txt", std::nullopt },
        { "a..b/c", std::nullopt },
        { "../outside", "an unsafe name (it leaves the folder)" },
        { "a/../../b", "an unsafe name (it leaves the folder)" },
        { "/etc/passwd", "an unsafe name (it leaves the folder)" },
        { "a//b", "an unsafe name (it leaves the folder)" },
        { "a\\b.txt", "an unsafe name (a backslash, a folder separator on Windows)" },
        { "line\nbreak", "an unsafe name (a control character)" },
        { std::string("bell\x07"), "an unsafe name (a control character)" },
        { "del\x7f", "an unsafe name (a control character)" },
        { "latin1-\xe9.txt", "an unsafe name (not UTF-8)" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MCPBPacker::unsafeNameReason(c.relative), c.reason) << c.relative;
}

TEST(FolderContents, IgnorePatterns)
{
    struct Case {
        std::vector<std::string> rules;
        const char* relative;
        bool isDirectory;
        bool ignored;
    };
    const Case cases[] = {
        { {}, "a.log", false, false },
        { { "*.log" }, "a.log", false, true },
        { { "*.log" }, "logs/b.log", false, true },
        { { "docs/" }, "docs", true, true },
        { { "docs/" }, "deep/docs", true, true },
        { { "docs/" }, "docs", false, false },
        { { "src/*.map" }, "src/a.map", false, true },
        { { "src/*.map" }, "src/deep/b.map", false, true },  // "*" matches "/" too
        { { "src/*.map" }, "lib/src/a.map", false, false },
        { { "/build" }, "deep/build", true, true },  // a leading "/" does not anchor one component
        { { "*" }, ".hidden", false, true },
        { { "[!a]*.txt" }, "b.txt", false, true },
        { { "[!a]*.txt" }, "a.txt", false, false },
        { { "!keep.txt" }, "keep.txt", false, false },
        { { "!keep.txt" }, "!keep.txt", false, true },  // no negation: an ordinary pattern
        { { "\\*.txt" }, "*.txt", false, true },
        { { "\\*.txt" }, "a.txt", false, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MCPBPacker::isIgnored(c.relative, c.isDirectory, c.rules), c.ignored)
            << c.relative << " against " << (c.rules.empty() ? "" : c.rules[0]);
}

TEST(FolderContents, IgnoreFileLinesAreTrimmedAndCommentsDropped)
{
    testing::TempDir dir;
    putFile(dir.path(), ".mcpbignore", "# comment\n\n  *.log  \r\n\tdocs/\u2028 build # no comment\n!x\n");
    EXPECT_EQ(MCPBPacker::ignoreRules(dir.path()), (std::vector<std::string> { "*.log", "docs/", "build # no comment", "!x" }));

    putFile(dir.path(), ".mcpbignore", "*.log\n\xff\n");
    EXPECT_TRUE(MCPBPacker::ignoreRules(dir.path()).empty());
    testing::TempDir empty;
    EXPECT_TRUE(MCPBPacker::ignoreRules(empty.path()).empty());
}

TEST(FolderContents, WalksDepthFirstInByteOrderAndSaysWhyThingsStayOut)
{
    testing::TempDir dir;
    const auto root = dir.path();
    putFile(root, "b");
    putFile(root, "A");
    putFile(root, "a/inner.js", "12345");
    putFile(root, "a/.DS_Store");
    putFile(root, "._a");
    putFile(root, ".env", "TOKEN=1");
    putFile(root, ".env.example", "TOKEN=");
    putFile(root, ".npmrc", "//registry/:_authToken=1");
    putFile(root, "manifest.json", "{}");
    putFile(root, "server/manifest.json", "{}");
    putFile(root, ".mcpbignore", "*.log\ndocs/\n");
    putFile(root, "logs/x.log");
    putFile(root, "docs/readme.md");
    putFile(root, "sub/docs");  // a file named docs stays
    putFile(root, ".git/HEAD");
    putFile(root, "run.sh", "#!/bin/sh\n", std::filesystem::perms(0755));
    std::filesystem::create_symlink("A", root / "link-to-A");
    std::filesystem::create_symlink("nowhere", root / ".DS_Store");
    testing::putPipe(root, "fifo");
    putFile(root, "tab\there");

    const MCPBContents contents = MCPBPacker::contents(root, MCPBServerType::node);
    EXPECT_EQ(paths(contents),
        (std::vector<std::string> { ".env.example", "A", "a/inner.js", "b", "run.sh", "server/manifest.json", "sub/docs" }));
    EXPECT_EQ(contents.skipped,
        (std::vector<std::string> {
            ".DS_Store: a symbolic link (copy the real file in)",
            ".env: secrets (.env files are never bundled)",
            ".git: version control",
            ".mcpbignore: the ignore list itself",
            ".npmrc: credentials (package-manager settings can hold registry tokens)",
            "docs: .mcpbignore",
            "fifo: not a regular file (a pipe, socket or device)",
            "link-to-A: a symbolic link (copy the real file in)",
            "logs/x.log: .mcpbignore",
            "manifest.json: replaced by the manifest from this form",
            "tab\xEF\xBF\xBDhere: an unsafe name (a control character)",
        }));

    const auto inner = std::find_if(contents.files.begin(), contents.files.end(), [](const MCPBFile& f) { return f.path == "a/inner.js"; });
    ASSERT_NE(inner, contents.files.end());
    EXPECT_EQ(inner->size, 5);
    EXPECT_FALSE(inner->executable);
    const auto script = std::find_if(contents.files.begin(), contents.files.end(), [](const MCPBFile& f) { return f.path == "run.sh"; });
    ASSERT_NE(script, contents.files.end());
    EXPECT_TRUE(script->executable);
    EXPECT_EQ(contents.totalBytes(), 6 + 1 + 5 + 1 + 10 + 2 + 1);
}

TEST(FolderContents, TheServerTypeDecidesAboutDotVenv)
{
    testing::TempDir dir;
    putFile(dir.path(), ".venv/lib/site.py");
    putFile(dir.path(), "pyproject.toml");
    const MCPBContents uv = MCPBPacker::contents(dir.path(), MCPBServerType::uv);
    EXPECT_EQ(paths(uv), (std::vector<std::string> { "pyproject.toml" }));
    EXPECT_EQ(uv.skipped, (std::vector<std::string> { ".venv: uv installs the dependencies" }));
    const MCPBContents python = MCPBPacker::contents(dir.path(), MCPBServerType::python);
    EXPECT_EQ(paths(python), (std::vector<std::string> { ".venv/lib/site.py", "pyproject.toml" }));
}

TEST(FolderContents, AMissingOrUnlistableFolderGivesNothing)
{
    testing::TempDir dir;
    EXPECT_EQ(MCPBPacker::contents(dir / "missing", MCPBServerType::node), MCPBContents {});
    putFile(dir.path(), "closed/secret.txt");
    putFile(dir.path(), "open.txt");
    // Root lists every folder: the walk runs as an ordinary user.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all & ~std::filesystem::perms::others_write
            & ~std::filesystem::perms::group_write);
    std::filesystem::permissions(dir / "closed", std::filesystem::perms::none);
    EXPECT_TRUE(testing::holdsWithoutRoot([&] {
        const MCPBContents contents = MCPBPacker::contents(dir.path(), MCPBServerType::node);
        return paths(contents) == std::vector<std::string> { "open.txt" } && contents.skipped.empty();
    }));
    std::filesystem::permissions(dir / "closed", std::filesystem::perms::owner_all);
}

}  // namespace
}  // namespace vellumbry
