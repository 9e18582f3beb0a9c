/*
 * Checks what MCPBManifest::validate says about a form and the folder it describes. Most tests
 * start from a form that passes, change one thing and compare the whole list of issues, so an
 * extra, missing or reordered issue fails as well. Issues are flattened to "level:field:message"
 * text first, which makes the wording part of what is pinned. The folders are real temporary ones,
 * because the entry point, dependency and link checks look at the disk. Icon bytes and the result
 * of the folder walk are passed in by the caller.
 */
#include "bundle/ManifestChecks.h"

#include "bundle/FolderContents.h"

#include "FolderBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

using testing::putFile;
using testing::putFolder;
using Level = MCPBIssue::Level;

// A form that passes every check against `folder` (a node server with its entry point).
MCPBManifest passingForm(const std::filesystem::path& folder)
{
    // The form only passes together with this file, so the helper writes into the caller's folder
    // as well as returning a form. The version and server type keep their defaults, 1.0.0 and
    // node.
    putFile(folder, "server/index.js");
    MCPBManifest form;
    form.name = "weather";
    form.description = "Forecasts";
    form.authorName = "Ann";
    form.entryPoint = "server/index.js";
    form.command = "node";
    return form;
}

// Makes just enough of a PNG for the size to be read: the signature, the start of the IHDR chunk,
// then width and height. The zeros at the end are filler and not a valid checksum, so a real
// decoder would not take it.
std::string png(std::uint32_t width, std::uint32_t height)
{
    // The length is given because the literal contains zero bytes; without it the string would end
    // at the first one. The 16 bytes are 8 of signature, 4 of chunk length and 4 of chunk name.
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (const std::uint32_t value : { width, height }) {
        // PNG stores numbers with the high byte first, so 512 becomes 00 00 02 00.
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
    return bytes + std::string(13, '\0');
}

// Keeps the order of the issues, so comparing the result also checks the order in which validate
// reports them.
std::vector<std::string> messages(const std::vector<MCPBIssue>& issues)
{
    std::vector<std::string> out;
    for (const MCPBIssue& issue : issues)
        out.push_back(issue.id());
    return out;
}

// The default form already has a version and a server type, so neither is reported. An empty entry
// point gives one error only, with no second complaint about a missing file.
TEST(ManifestChecks, AnEmptyFormNeedsFiveThings)
{
    testing::TempDir dir;
    EXPECT_EQ(messages(MCPBManifest().validate(dir.path(), std::nullopt)),
        (std::vector<std::string> {
            "error:name:A name is required.",
            "error:description:A short description is required.",
            "error:author:The author’s name is required.",
            "error:entry_point:The entry point (the server’s main file) is required.",
            "error:command:The command that starts the server is required.",
        }));
    // The baseline for the other tests: if the helper's form raised an issue of its own, their
    // expected lists would be off.
    testing::TempDir passing;
    EXPECT_TRUE(passingForm(passing.path()).validate(passing.path(), std::nullopt).empty());
}

TEST(ManifestChecks, SharedPatterns)
{
    for (const char* version : { "1.0.0", "0.1.0-beta.1", "2.0.0+build.5", "10.20.30-rc.1+sha.5" })
        EXPECT_TRUE(MCPB::isSemanticVersion(version)) << version;
    // In turn: a missing part, a leading zero, a prefix, an empty pre-release, nothing at all, and
    // a trailing space, which shows that the text isn't trimmed first.
    for (const char* version : { "1.0", "01.0.0", "v1.0.0", "1.0.0-", "", "1.0.0 " })
        EXPECT_FALSE(MCPB::isSemanticVersion(version)) << version;

    // Repeats are kept and the order is that of the text. A key takes letters, digits and
    // underscores, so "bad-key" and the empty key are passed over without an error.
    EXPECT_EQ(MCPB::userConfigReferences("--port=${user_config.port} ${user_config.port}\n${user_config.bad-key} "
                                         "${user_config.} ${user_config.api_key}"),
        (std::vector<std::string> { "port", "port", "api_key" }));

    EXPECT_EQ(MCPB::pngSize(png(512, 256)), (MCPBImageSize { 512, 256 }));
    // The largest 32-bit value must come back as 4294967295; reading the bytes as a signed number
    // would give -1.
    EXPECT_EQ(MCPB::pngSize(png(0xFFFFFFFF, 1)), (MCPBImageSize { 4294967295, 1 }));
    // The height ends at byte 24 (16 + 8), so 23 bytes are one too few.
    EXPECT_EQ(MCPB::pngSize(png(512, 512).substr(0, 23)), std::nullopt);
    // These are the first bytes of a JPEG. At 44 bytes the input is long enough, so it is refused
    // for its signature and not for its length.
    EXPECT_EQ(MCPB::pngSize("\xFF\xD8\xFF\xE0" + std::string(40, '\0')), std::nullopt);
}

TEST(ManifestChecks, IdentityAndLinks)
{
    // The lambdas capture nothing, so they convert to this plain function pointer. Each edits a
    // form that passes, so whatever is reported comes from the edit.
    struct Case {
        void (*edit)(MCPBManifest&);
        std::vector<std::string> issues;
    };
    // A few limits to note: underscores and dots in a name pass without a warning, a name of only
    // blanks counts as missing, an email needs a dot in its domain, and http links are accepted
    // next to https.
    const Case cases[] = {
        { [](MCPBManifest& m) { m.name = "My Server"; },
            { "warning:name:The name is used by command-line tools and APIs; lowercase letters, digits and dashes work "
              "everywhere (the display name is what people see)." } },
        { [](MCPBManifest& m) { m.name = "my_server.v2"; }, {} },
        { [](MCPBManifest& m) { m.name = " \t"; }, { "error:name:A name is required." } },
        { [](MCPBManifest& m) { m.version = "v1.0.0"; }, { "error:version:The version must be a semantic version like 1.0.0." } },
        { [](MCPBManifest& m) { m.authorEmail = "ann@example"; }, { "error:author:The email address isn’t valid." } },
        { [](MCPBManifest& m) { m.authorEmail = "ann@example.org"; }, {} },
        { [](MCPBManifest& m) { m.homepage = "ftp://x.example"; },
            { "error:homepage:“ftp://x.example” isn’t a web address (https://…)." } },
        { [](MCPBManifest& m) { m.documentation = "http://x.example"; }, {} },
        { [](MCPBManifest& m) {
             // Three bad links at once show that one doesn't hide the others, and that of the two
             // privacy policies only the bad one is reported.
             m.authorURL = "ann.example";
             m.support = "mailto:a@b.c";
             m.privacyPolicies = { "https://ok.example", "privacy" };
         },
            { "error:author:“ann.example” isn’t a web address (https://…).",
                "error:support:“mailto:a@b.c” isn’t a web address (https://…).",
                "error:privacy_policies:“privacy” isn’t a web address (https://…)." } },
        { [](MCPBManifest& m) { m.platforms = { "darwin", "macos", "linux" }; },
            { "error:compatibility:“macos” isn’t a platform (darwin, win32, linux)." } },
        { [](MCPBManifest& m) { m.unsupportedFields = { "x_extra", "dxt" }; },
            { "warning:manifest:The folder’s manifest.json has fields this form doesn’t edit, and the bundle won’t keep "
              "them: x_extra, dxt." } },
    };
    for (const Case& c : cases) {
        testing::TempDir dir;
        MCPBManifest form = passingForm(dir.path());
        c.edit(form);
        EXPECT_EQ(messages(form.validate(dir.path(), std::nullopt)), c.issues);
    }
}

// The steps run from path to file to type: the path must stay inside the folder, the file must
// exist, and only then is it judged for the server type. A later step has nothing useful to say
// once an earlier one fails.
TEST(ManifestChecks, TheEntryPointChainReportsItsFirstFailureOnly)
{
    struct Case {
        MCPBServerType type;
        std::string entryPoint;
        std::vector<std::string> issues;
    };
    const auto node = MCPBServerType::node;
    // " server/index.ts " gets the warning about its ending and not the error about a missing
    // file, so the blanks around it are dropped before the lookup. The .cjs ending counts as
    // JavaScript, and a wrong ending is only a warning, while a binary that can't be executed is
    // an error.
    const Case cases[] = {
        { node, "../server.js", { "error:entry_point:The entry point must be a path inside the folder, like server/index.js." } },
        { node, "/usr/bin/x", { "error:entry_point:The entry point must be a path inside the folder, like server/index.js." } },
        { node, "missing.js", { "error:entry_point:“missing.js” isn’t in the folder." } },
        { node, " server/index.ts ", { "warning:entry_point:A Node.js server’s entry point is usually a .js file." } },
        { node, "main.cjs", {} },
        { MCPBServerType::uv, "server/index.ts", { "warning:entry_point:A Python server’s entry point is usually a .py file." } },
        { MCPBServerType::binary, "server/index.ts", { "error:entry_point:“server/index.ts” isn’t executable (chmod +x it first)." } },
        { MCPBServerType::binary, "bin/server", {} },
    };
    for (const Case& c : cases) {
        testing::TempDir dir;
        MCPBManifest form = passingForm(dir.path());
        // Created without execute permission, which the first binary case relies on.
        putFile(dir.path(), "server/index.ts");
        putFile(dir.path(), "main.cjs");
        putFile(dir.path(), "bin/server", "", std::filesystem::perms(0755));
        // Without this the uv case would also report the missing pyproject.toml.
        putFile(dir.path(), "pyproject.toml");
        form.serverType = c.type;
        form.entryPoint = c.entryPoint;
        EXPECT_EQ(messages(form.validate(dir.path(), std::nullopt)), c.issues) << c.entryPoint;
    }
}

// One folder is built up step by step, so the order matters: each part sees the files and folders
// left by the parts before it.
TEST(ManifestChecks, WhatEachServerTypeNeedsInTheFolder)
{
    testing::TempDir dir;
    MCPBManifest form = passingForm(dir.path());
    form.entryPoint = "server/main.py";
    putFile(dir.path(), "server/main.py");

    form.serverType = MCPBServerType::python;
    EXPECT_EQ(messages(form.validate(dir.path(), std::nullopt)),
        (std::vector<std::string> {
            "warning:server:A Python bundle carries its packages in server/lib or server/venv; or pick “Python with uv”." }));
    // A lib folder at the top level also satisfies the check, although the message speaks of
    // server/lib.
    putFolder(dir.path(), "lib");
    EXPECT_TRUE(form.validate(dir.path(), std::nullopt).empty());

    form.serverType = MCPBServerType::uv;
    // The folder now has both lib and server/venv, but the uv server gets a single error for
    // carrying packages. The other error is for pyproject.toml, which was never created.
    putFolder(dir.path(), "server/venv");
    EXPECT_EQ(messages(form.validate(dir.path(), std::nullopt)),
        (std::vector<std::string> { "error:server:A uv server needs pyproject.toml with its dependencies.",
            "error:server:A uv server must not include server/lib or server/venv (uv installs the dependencies)." }));

    form.serverType = MCPBServerType::node;
    form.entryPoint = "server/index.js";
    const std::string missingModules = "warning:server:package.json has dependencies but there’s no node_modules folder: "
                                       "run npm install --omit=dev in the folder first (a bundle carries its dependencies).";
    // Only an object with at least one entry counts as having dependencies. An empty object, an
    // array, and a package.json that can't be parsed stay silent.
    for (const auto& [package, warns] : std::vector<std::pair<std::string, bool>> {
             { R"({"dependencies": {"zod": "^3"}})", true },
             { R"({"dependencies": {}})", false },
             { R"({"dependencies": ["zod"]})", false },
             { "{oops", false },
         }) {
        putFile(dir.path(), "package.json", package);
        EXPECT_EQ(messages(form.validate(dir.path(), std::nullopt)),
            warns ? std::vector<std::string> { missingModules } : std::vector<std::string> {})
            << package;
    }
    // The same package.json that gave the warning above passes once node_modules exists, even with
    // nothing in it.
    putFolder(dir.path(), "node_modules");
    putFile(dir.path(), "package.json", R"({"dependencies": {"zod": "^3"}})");
    EXPECT_TRUE(form.validate(dir.path(), std::nullopt).empty());
}

// The walk's result comes from the window; links it had to leave out give one warning, right
// after the server checks, naming a few of them.
TEST(ManifestChecks, LinksTheWalkLeftOutGiveOneWarning)
{
    testing::TempDir dir;
    const MCPBManifest form = passingForm(dir.path());
    putFolder(dir.path(), "node_modules");
    // A walk that left nothing out adds no warning.
    MCPBContents contents;
    EXPECT_TRUE(form.validate(dir.path(), std::nullopt, contents).empty());

    const std::string start = "warning:server:Symbolic links that lead outside the folder, to nothing, or in a loop "
                              "stay out of the bundle, so the installed server won’t find what they point to: ";
    struct Case {
        std::vector<std::string> links;
        std::string named;
    };
    // At most three links are named and the rest are counted, so five links give three names and
    // "2 more".
    const Case cases[] = {
        { { "node_modules/zod" }, "“node_modules/zod”" },
        { { "a", "b", "c" }, "“a”, “b”, “c”" },
        { { "a", "b", "c", "d", "e" }, "“a”, “b”, “c” and 2 more" },
    };
    for (const Case& c : cases) {
        contents.skippedLinks = c.links;
        EXPECT_EQ(messages(form.validate(dir.path(), std::nullopt, contents)),
            (std::vector<std::string> { start + c.named + ". Copy the real files in." }));
    }
    EXPECT_TRUE(form.validate(dir.path(), std::nullopt).empty());  // without the walk, no word on links

    // What the walk finds in a folder is what the window passes.
    std::filesystem::create_symlink("/nonexistent/zod", dir / "node_modules/zod");
    // Here the real walk fills skippedLinks. The target of the link doesn't exist, and the link is
    // reported by its path relative to the folder.
    EXPECT_EQ(messages(form.validate(dir.path(), std::nullopt, MCPBPacker::contents(dir.path(), form.serverType))),
        (std::vector<std::string> { start + "“node_modules/zod”. Copy the real files in." }));
}

TEST(ManifestChecks, SecretsTypedIntoTheEnvironment)
{
    testing::TempDir dir;
    MCPBManifest form = passingForm(dir.path());
    form.settings = { MCPBSetting("api_token", MCPBSettingType::string, "Token", "Token", true, true) };
    // Only Db_Password is reported. API_TOKEN holds a reference instead of a value, PORT doesn't
    // sound like a secret, and EMPTY_KEY has nothing to leak. The match ignores case, and the
    // suggested setting key is the variable's name in lowercase.
    form.env = { MCPBEnvVar("API_TOKEN", "${user_config.api_token}"), MCPBEnvVar("PORT", "8080"),
        MCPBEnvVar("Db_Password", "hunter2"), MCPBEnvVar("EMPTY_KEY", "") };
    EXPECT_EQ(messages(form.validate(dir.path(), std::nullopt)),
        (std::vector<std::string> { "warning:env:Db_Password has a value typed in, so it would be inside the bundle for "
                                    "anyone to read. Make it a hidden setting instead (db_password)." }));
}

TEST(ManifestChecks, SettingsAndTheirReferences)
{
    testing::TempDir dir;
    MCPBManifest form = passingForm(dir.path());
    form.args = { "--port", "${user_config.port}" };
    // The command is searched for references as well as the arguments and environment. The same
    // unknown key appears twice, and each use gives its own error.
    form.command = "node ${user_config.missing} ${user_config.missing}";
    // A key can't contain a space, so "${user_config.my key}" isn't seen as a reference. That is
    // why "my key" is reported below as not passed to the server, even though TOKEN spells it out.
    form.env = { MCPBEnvVar("TOKEN", "${user_config.my key}"), MCPBEnvVar("HOST", "${user_config.host}") };
    // The first "port" breaks several rules at once: it is a hidden number, "80 80" isn't a
    // number, and its minimum of 10 is above its maximum of 1. The second repeats the key with
    // another type. "Yes" on the flag is a valid true/false default, so it raises nothing.
    form.settings = {
        MCPBSetting("port", MCPBSettingType::number, "Port", "P", false, true, false, "80 80", 10.0, 1.0),
        MCPBSetting("my key", MCPBSettingType::string, "", " "),
        MCPBSetting("port", MCPBSettingType::boolean, "Port", "P", false, false, true, "maybe"),
        MCPBSetting("host", MCPBSettingType::string, "Host", "H", false, true, false, "localhost"),
        MCPBSetting("flag", MCPBSettingType::boolean, "Flag", "F", false, false, false, "Yes"),
    };
    // The issues come in three groups: those of each setting in form order, then references to
    // unknown settings, then settings nothing refers to. The repeated key is reported at its
    // second appearance. Neither "port" is called unused, because an argument refers to that key.
    EXPECT_EQ(messages(form.validate(dir.path(), std::nullopt)),
        (std::vector<std::string> {
            "error:user_config:Only text settings can be hidden (“port”).",
            "error:user_config:The default for “port” isn’t a number.",
            "warning:user_config:“port” is hidden but has a default value, which would be inside the bundle.",
            "error:user_config:The minimum for “port” is above its maximum.",
            "error:user_config:“my key” can’t be a setting key: letters, digits and _ only.",
            "error:user_config:The setting “my key” needs a title.",
            "error:user_config:The setting “my key” needs a description.",
            "warning:user_config:“my key” looks like a key or password: tick Hidden so Claude masks it.",
            "error:user_config:Two settings are called “port”.",
            "error:user_config:Only folder and file settings can take several values (“port”).",
            "error:user_config:The default for “port” isn’t a true/false value.",
            "warning:user_config:“host” is hidden but has a default value, which would be inside the bundle.",
            "error:mcp_config:${user_config.missing} is used, but there’s no setting called “missing”.",
            "error:mcp_config:${user_config.missing} is used, but there’s no setting called “missing”.",
            "warning:user_config:The setting “my key” isn’t passed to the server (use ${user_config.my key} in an "
            "argument or an environment value).",
            "warning:user_config:The setting “flag” isn’t passed to the server (use ${user_config.flag} in an argument "
            "or an environment value).",
        }));
}

TEST(ManifestChecks, TheIcon)
{
    // The bytes and the path vary separately: a path without bytes means the named file couldn't
    // be found, while neither of them means no icon was chosen, which is allowed.
    struct Case {
        std::optional<std::string> bytes;
        std::string path;
        std::vector<std::string> issues;
    };
    // A square of 1024 passes, so 512×512 isn't the only accepted size; 512×256 fails for its
    // shape and 128×128 for being small, both as warnings. The JPEG bytes are an error despite the
    // .png name, since the content decides.
    const Case cases[] = {
        { png(1024, 1024), "", {} },
        { png(512, 256), "", { "warning:icon:The icon is 512×256; a square 512×512 PNG looks best." } },
        { png(128, 128), "", { "warning:icon:The icon is 128×128; a square 512×512 PNG looks best." } },
        { "\xFF\xD8\xFF\xE0 jpeg bytes of some length", "icon.png", { "error:icon:The icon must be a PNG." } },
        { std::nullopt, "icon.png", { "error:icon:“icon.png” isn’t in the folder." } },
        { std::nullopt, "", {} },
    };
    for (const Case& c : cases) {
        testing::TempDir dir;
        MCPBManifest form = passingForm(dir.path());
        form.icon = c.path;
        EXPECT_EQ(messages(form.validate(dir.path(), c.bytes)), c.issues);
    }
}

}  // namespace
}  // namespace vellumbry
