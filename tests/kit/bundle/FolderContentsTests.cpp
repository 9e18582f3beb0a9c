#include "bundle/BundleText.h"
#include "bundle/FolderContents.h"

#include "FolderBuilder.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/WithoutRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <stop_token>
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
        { "cert.pem", false, node, std::nullopt },  // judged by what it holds: keyFileReason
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
        { "next-line\xc2\x85.txt", "an unsafe name (a control character)" },
        { "line\xe2\x80\xa8separator", "an unsafe name (a control character)" },
        { "latin1-\xe9.txt", "an unsafe name (not UTF-8)" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MCPBPacker::unsafeNameReason(c.relative), c.reason) << c.relative;
}

TEST(FolderContents, NamesAreShownOnOneLine)
{
    struct Case {
        std::string name;
        std::string shown;
    };
    const Case cases[] = {
        { "server/index.js", "server/index.js" },
        { "données/é 😀.txt", "données/é 😀.txt" },
        { "a\x01" "b\x7f" "c\xc2\x85" "d\xe2\x80\xa8" "e\xe2\x80\xa9" "f\xff" "g\xe2\x80",
            "a\uFFFDb\uFFFDc\uFFFDd\uFFFDe\uFFFDf\uFFFDg\uFFFD" },
        { "\n", "\uFFFD" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BundleText::displayable(c.name), c.shown) << c.name;
        EXPECT_EQ(BundleText::isDisplayable(c.name), c.name == c.shown) << c.name;
    }
}

TEST(FolderContents, AKeyFileIsJudgedByWhatItHolds)
{
    const std::string certificate = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
    const std::string key = "-----BEGIN PRIVATE KEY-----\nMIIE\n-----END PRIVATE KEY-----\n";
    struct Case {
        std::string bytes;
        std::optional<std::string> reason;
    };
    const Case cases[] = {
        { certificate, std::nullopt },
        { "# Issuer: the PRIVATE KEY of nobody\n" + certificate + certificate, std::nullopt },
        { "-----BEGIN PUBLIC KEY-----\nMFkw\n-----END PUBLIC KEY-----\n", std::nullopt },
        { certificate + key, "a private key" },
        { "-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\n", "a private key" },
        { "-----BEGIN ENCRYPTED PRIVATE KEY-----\r\nMIIF\r\n", "a private key" },
        { "-----BEGIN OPENSSH PRIVATE KEY-----\nb3Bl\n", "a private key" },
        { "-----BEGIN EC PRIVATE KEY-----", "a private key" },
        { std::string("\x30\x82\x04\xbe\x02\x01", 6), "a private key or certificate" },  // DER, maybe a key
        { "", "a private key or certificate" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MCPBPacker::keyFileReason(c.bytes), c.reason) << c.bytes;
}

// gitignore's rules, as the bundle tool reads .mcpbignore.
TEST(FolderContents, IgnorePatternsFollowGitignore)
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
        { { "docs/" }, "docs", false, false },  // a file named docs stays
        // A "/" at the start or in the middle anchors the pattern at the top.
        { { "/build" }, "build", true, true },
        { { "/build" }, "src/build", true, false },
        { { "/build" }, "src/build/helper.js", false, false },
        { { "build" }, "src/build", true, true },
        { { "src/*.map" }, "src/a.map", false, true },
        { { "src/*.map" }, "src/deep/b.map", false, false },  // "*" stops at "/"
        { { "src/*.map" }, "lib/src/a.map", false, false },
        { { "foo/*" }, "foo/bar", true, true },
        { { "?.js" }, "é.js", false, true },  // "?" is a character, not a byte
        { { "?.js" }, "/.js", false, false },
        // "**" as a whole component: any number of folders, none included.
        { { "**/*.tmp" }, "x.tmp", false, true },
        { { "**/*.tmp" }, "a/b/x.tmp", false, true },
        { { "a/**/b" }, "a/b", false, true },
        { { "a/**/b" }, "a/x/y/b", false, true },
        { { "a/**/b" }, "a/xb", false, false },
        { { "logs/**" }, "logs", true, false },
        { { "logs/**" }, "logs/d/y.txt", false, true },
        { { "a**b" }, "a/b", false, false },  // not a whole component: one "*"
        // The last matching pattern decides; "!" re-includes.
        { { "*.log", "!keep.log" }, "keep.log", false, false },
        { { "*.log", "!keep.log" }, "other.log", false, true },
        { { "!keep.log", "*.log" }, "keep.log", false, true },
        { { "*", "!*/" }, "src", true, false },
        { { "*", "!*/" }, "src/a.js", false, true },
        { { "\\!keep.log" }, "!keep.log", false, true },
        { { "\\#notes" }, "#notes", false, true },
        // Brackets, escapes, letter case, dot files.
        { { "[!a]*.txt" }, "b.txt", false, true },
        { { "[!a]*.txt" }, "a.txt", false, false },
        { { "[[:digit:]]*.js" }, "1a.js", false, true },
        { { "[]a]" }, "]", false, true },
        { { "[a-c]x" }, "bx", false, true },
        { { "[a-c]x" }, "dx", false, false },
        { { "[!]]" }, "]", false, false },
        { { "[[:nope:]]" }, "a", false, false },  // an unknown class matches nothing
        { { "[a-" }, "a-", false, false },  // an unterminated bracket matches nothing
        { { "\\*.txt" }, "*.txt", false, true },
        { { "\\*.txt" }, "a.txt", false, false },
        { { "*.LOG" }, "a.log", false, true },
        { { "Build/" }, "build", true, true },
        { { "*" }, ".hidden", false, true },
    };
    for (const Case& c : cases) {
        std::string rules;
        for (const std::string& rule : c.rules)
            rules += rule + " ";
        EXPECT_EQ(MCPBPacker::isIgnored(c.relative, c.isDirectory, c.rules), c.ignored)
            << c.relative << " against " << rules;
    }

    // Many "**" against a deep path: matched in one pass, not by trying every way of laying
    // the path across them (which a backtracking matcher would take ages over).
    std::string pattern;
    std::string deep;
    for (int index = 0; index < 40; ++index)
        pattern += "**/*/";
    for (int index = 0; index < 300; ++index)
        deep += "a/";
    EXPECT_FALSE(MCPBPacker::isIgnored(deep + "b", false, { pattern + "c" }));
    EXPECT_TRUE(MCPBPacker::isIgnored(deep + "c", false, { pattern + "c" }));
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
        (std::vector<std::string> {
            ".env.example", "A", "a/inner.js", "b", "link-to-A", "run.sh", "server/manifest.json", "sub/docs" }));
    EXPECT_EQ(contents.skipped,
        (std::vector<std::string> {
            ".env: secrets (.env files are never bundled)",
            ".git: version control",
            ".mcpbignore: the ignore list itself",
            ".npmrc: credentials (package-manager settings can hold registry tokens)",
            "docs: .mcpbignore",
            "fifo: not a regular file (a pipe, socket or device)",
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
    EXPECT_TRUE(contents.skippedLinks.empty());  // a link named .DS_Store is dropped like the file
    EXPECT_EQ(contents.totalBytes(), 6 + 1 + 5 + 1 + 1 + 10 + 2 + 1);
}

// A pnpm layout: packages live under node_modules/.pnpm and are reached through relative links,
// a package's dependencies through links beside it. Each link inside the folder is packed as
// what it points to, under its own path; a link out of the folder, to nothing or back into a
// folder that holds it stays out and is reported for the checks.
TEST(FolderContents, LinksThatStayInsideTheFolderArePackedAsWhatTheyPointTo)
{
    testing::TempDir outside;
    putFile(outside.path(), "secret.txt", "s3cret");
    testing::TempDir dir;
    const auto root = dir.path();
    const auto link = [&](const std::string& target, const std::string& relative) {
        std::filesystem::create_directories((root / relative).parent_path());
        std::filesystem::create_symlink(target, root / relative);
    };
    putFile(root, "server/index.js", "require('greeting')");
    putFile(root, "node_modules/.pnpm/greeting@1.0.0/node_modules/greeting/index.js", "greet");
    putFile(root, "node_modules/.pnpm/shout@2.0.0/node_modules/shout/index.js", "SHOUT");
    link("../../shout@2.0.0/node_modules/shout", "node_modules/.pnpm/greeting@1.0.0/node_modules/shout");
    link(".pnpm/greeting@1.0.0/node_modules/greeting", "node_modules/greeting");
    link("../greeting/index.js", "node_modules/.bin/greet");  // through another link
    link((root / "server/index.js").string(), "server/absolute.js");  // absolute, but inside
    link(outside.path().string(), "node_modules/outside");
    link("../../" + outside.path().filename().string() + "/secret.txt", "server/escape.txt");
    link("missing.js", "server/dangling.js");
    link("..", "server/again");  // the folder itself: a loop
    link("l2", "l1");
    link("l1", "l2");
    putFile(root, ".env", "TOKEN=1");
    link(".env", "config.txt");  // a harmless name for what the rules keep out
    link("nowhere", "server/.env");  // left out by its own name, no surprise
    putFile(root, ".mcpbignore", "node_modules/.pnpm/shout@2.0.0\n");
    link("node_modules/.pnpm/shout@2.0.0/node_modules/shout/index.js", "shout.js");

    const MCPBContents contents = MCPBPacker::contents(root, MCPBServerType::node);
    EXPECT_EQ(paths(contents),
        (std::vector<std::string> {
            "node_modules/.bin/greet",
            "node_modules/.pnpm/greeting@1.0.0/node_modules/greeting/index.js",
            "node_modules/.pnpm/greeting@1.0.0/node_modules/shout/index.js",
            "node_modules/greeting/index.js",
            "server/absolute.js",
            "server/index.js",
            "shout.js",
        }));
    EXPECT_EQ(contents.skipped,
        (std::vector<std::string> {
            ".env: secrets (.env files are never bundled)",
            ".mcpbignore: the ignore list itself",
            "config.txt: a symbolic link to .env — secrets (.env files are never bundled)",
            "l1: a symbolic link that loops",
            "l2: a symbolic link that loops",
            "node_modules/.pnpm/shout@2.0.0: .mcpbignore",
            "node_modules/outside: a symbolic link that leads outside the folder (copy the real file in)",
            "server/.env: secrets (.env files are never bundled)",
            "server/again: a symbolic link back into a folder that holds it",
            "server/dangling.js: a symbolic link to nothing",
            "server/escape.txt: a symbolic link that leads outside the folder (copy the real file in)",
        }));
    EXPECT_EQ(contents.skippedLinks,
        (std::vector<std::string> {
            "l1", "l2", "node_modules/outside", "server/again", "server/dangling.js", "server/escape.txt" }));
    const auto greet = std::find_if(contents.files.begin(), contents.files.end(),
        [](const MCPBFile& f) { return f.path == "node_modules/.bin/greet"; });
    ASSERT_NE(greet, contents.files.end());
    EXPECT_EQ(greet->size, 5);  // the size of what the link points to
}

// A vendored package's bundle of certificate authorities goes in; a key beside it stays out.
TEST(FolderContents, APemFileGoesInWhenItHoldsNoPrivateKey)
{
    const testing::TestIdentity identity({});
    testing::TempDir dir;
    putFile(dir.path(), "server/lib/certifi/cacert.pem", identity.certificatePEM() + identity.certificatePEM());
    putFile(dir.path(), "server/lib/client/identity.pem", identity.certificatePEM() + identity.keyPEM());
    putFile(dir.path(), "server/lib/client/key.pem", identity.keyPEM());
    std::filesystem::create_symlink("../client/key.pem", dir / "server/lib/certifi/linked.pem");
    putFile(dir.path(), "server/lib/client/unreadable.pem", identity.certificatePEM(), std::filesystem::perms::none);
    // Root reads everything: the walk runs as an ordinary user, who may read the folder.
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));

    EXPECT_TRUE(testing::holdsWithoutRoot([&] {
        const MCPBContents contents = MCPBPacker::contents(dir.path(), MCPBServerType::python);
        const std::vector<std::string> skipped {
            "server/lib/certifi/linked.pem: a private key",
            "server/lib/client/identity.pem: a private key",
            "server/lib/client/key.pem: a private key",
            "server/lib/client/unreadable.pem: a private key or certificate",
        };
        return paths(contents) == std::vector<std::string> { "server/lib/certifi/cacert.pem" }
            && contents.skipped == skipped;
    }));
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

// Subfolders are walked side by side on several threads, more of them than may wait for a thread
// at once: what they find still comes in the order of a walk on one thread, each link back into
// a folder that holds it is still caught, and a walk told to stop before it starts finds nothing.
TEST(FolderContents, AWideTreeWalkedOnSeveralThreadsKeepsTheOrderOfOneThread)
{
    testing::TempDir dir;
    const auto root = dir.path();
    std::vector<std::string> files;
    std::vector<std::string> skipped;
    std::vector<std::string> links;
    for (int index = 0; index < 150; ++index) {
        char name[8];
        std::snprintf(name, sizeof name, "f%03d", index);
        const std::string folder = name;
        putFile(root, folder + "/.env", "TOKEN=1");
        putFile(root, folder + "/a/x.js");
        putFile(root, folder + "/b.js", "12");
        std::filesystem::create_symlink("../..", root / folder / "a/up");
        files.insert(files.end(), { folder + "/a/x.js", folder + "/b.js" });
        skipped.insert(skipped.end(),
            { folder + "/.env: secrets (.env files are never bundled)",
                folder + "/a/up: a symbolic link back into a folder that holds it" });
        links.push_back(folder + "/a/up");
    }
    putFile(root, "z.js");
    files.push_back("z.js");

    const MCPBContents contents = MCPBPacker::contents(root, MCPBServerType::node);
    EXPECT_EQ(paths(contents), files);
    EXPECT_EQ(contents.skipped, skipped);
    EXPECT_EQ(contents.skippedLinks, links);
    EXPECT_EQ(contents.totalBytes(), 150 * 3 + 1);

    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_EQ(MCPBPacker::contents(root, MCPBServerType::node, stopped.get_token()), MCPBContents {});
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
