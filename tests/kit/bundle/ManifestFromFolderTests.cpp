/*
 * Checks how a bundle manifest is derived from a folder on disk, along with the text helpers
 * behind it. The helper tests pass strings straight in; the others lay out files in a temporary
 * folder, inspect it and compare the resulting fields. Sources are ranked: a readable
 * manifest.json is taken over package.json, a usable package.json over pyproject.toml, and
 * pyproject.toml over requirements.txt, while a folder without any sign of its kind becomes a Node
 * server. Since the result depends on which files exist, a test that reuses a folder changes its
 * files first and then inspects it again.
 */
#include "bundle/ManifestFromFolder.h"

#include "FolderBuilder.h"
#include "TinyPNG.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>

namespace vellumbry {
namespace {

using testing::putFile;
using testing::putFolder;

constexpr auto executable = std::filesystem::perms(0755);

// Flattens the rows to plain pairs, so that one EXPECT_EQ compares names, values and order at
// once. Duplicates are kept and would show up as a mismatch.
std::vector<std::pair<std::string, std::string>> envRows(const MCPBManifest& manifest)
{
    std::vector<std::pair<std::string, std::string>> rows;
    for (const MCPBEnvVar& row : manifest.env)
        rows.emplace_back(row.name, row.value);
    return rows;
}

TEST(ManifestFromFolder, MachineNamesAndTitles)
{
    // Spaces, underscores and dots each turn into a hyphen, runs of hyphens shrink to one, and
    // hyphens at the ends go, so "--a--b--" gives "a-b". Letters outside ASCII are kept and
    // lowercased, and text without a letter gives an empty slug.
    const std::pair<const char*, const char*> slugs[] = {
        { "My Weather_Server.beta", "my-weather-server-beta" },
        { "--a--b--", "a-b" },
        { "Café Über", "café-über" },
        { "Cafe\xCC\x81", "café" },  // a combining accent stays with its letter
        { "東京 MCP", "東京-mcp" },
        { "!!!", "" },
        { "", "" },
    };
    for (const auto& [text, slug] : slugs)
        EXPECT_EQ(MCPB::slug(text), slug) << text;

    // Words are split at hyphens and underscores, and the empty word inside "__" is dropped. Known
    // short forms such as "api", "id" and "url" become capitals; other words get one capital and
    // lowercase after it, which is why "KEY" turns into "Key".
    const std::pair<const char*, const char*> titles[] = {
        { "my-mcp-server", "My MCP Server" },
        { "API_KEY", "API Key" },
        { "user_id__url", "User ID URL" },
        { "open-ai", "Open AI" },
        { "éclair", "Éclair" },
        { "  ", "" },
    };
    for (const auto& [name, title] : titles)
        EXPECT_EQ(MCPB::title(name), title) << name;
}

TEST(ManifestFromFolder, AuthorTexts)
{
    struct Case {
        const char* text;
        MCPBAuthor author;
    };
    // The address in angle brackets and the one in parentheses may come in either order, and "(u)"
    // shows that the latter need not look like a URL. In "Ann > x <" the closing bracket precedes
    // the opening one, so nothing is cut out and the whole text stays the name.
    const Case cases[] = {
        { "  Ann Lee <ann@example.org>  ", { "Ann Lee", "ann@example.org", "" } },
        { "Ann (https://ann.example) <ann@example.org>", { "Ann", "ann@example.org", "https://ann.example" } },
        { "Ann > x <", { "Ann > x <", "", "" } },
        { "Ann <a@b.c> (u)", { "Ann", "a@b.c", "u" } },
        { "Just a name", { "Just a name", "", "" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MCPB::parseAuthor(c.text), c.author) << c.text;
}

TEST(ManifestFromFolder, ProjectTableTakesQuotedStringsOfTheProjectTableOnly)
{
    // The expected map has three entries. Missing from it are the name before the table, the
    // single-quoted text, the array, the string without an end and the name under
    // [project.scripts]. The second version replaces the first, giving 0.3.0, and the license
    // after the header with a trailing comment is not taken.
    const auto table = MCPB::projectTable(
        "name = \"outside\"\n"
        "[project]\n"
        "name = \"weather-mcp\"\n"
        "version=\"0.2.0\"\n"
        "description = 'single quoted'\n"
        "requires-python = \">=3.10\" # comment\n"
        "dependencies = [\"mcp\"]\n"
        "broken = \"no end\n"
        "version = \"0.3.0\"\n"
        "[project.scripts]\n"
        "name = \"script\"\n"
        "[project] # trailing\n"
        "license = \"MIT\"\n");
    EXPECT_EQ(table, (std::map<std::string, std::string> {
                         { "name", "weather-mcp" }, { "version", "0.3.0" }, { "requires-python", ">=3.10" } }));
}

TEST(ManifestFromFolder, ProgramsAreFoundInServerThenBinThenTheFolder)
{
    testing::TempDir dir;
    putFile(dir.path(), "zeta", "", executable);
    putFile(dir.path(), "run.sh", "", executable);
    putFile(dir.path(), "bin/tool", "", executable);
    putFile(dir.path(), "bin/notes", "");
    putFile(dir.path(), "server/B", "", executable);
    putFile(dir.path(), "server/a", "", executable);
    putFolder(dir.path(), "server/dir");
    // Folders commonly carry execute bits too, so a check of the mode alone would list this one as
    // a program.
    std::filesystem::permissions(dir / "server/dir", executable);
    // Within a folder the order is by byte value, which puts "B" before "a". The result leaves out
    // run.sh in spite of its mode, and bin/notes, which was written without execute permission.
    EXPECT_EQ(MCPB::executables(dir.path()), (std::vector<std::string> { "server/B", "server/a", "bin/tool", "zeta" }));
}

TEST(ManifestFromFolder, AnEmptyFolderIsANodeServerNamedAfterTheFolder)
{
    testing::TempDir dir;
    const auto folder = dir / "My Weather_Server.beta";
    putFolder(dir.path(), "My Weather_Server.beta");
    const MCPBManifest manifest = MCPBManifest::inspect(folder);
    EXPECT_EQ(manifest.name, "my-weather-server-beta");
    EXPECT_EQ(manifest.displayName, "My Weather Server Beta");
    EXPECT_EQ(manifest.serverType, MCPBServerType::node);
    EXPECT_EQ(manifest.entryPoint, "server/index.js");
    EXPECT_EQ(manifest.command, "node");
    EXPECT_EQ(manifest.args, (std::vector<std::string> { "${__dirname}/server/index.js" }));
    EXPECT_TRUE(manifest.env.empty() && manifest.settings.empty());
    // A path that ends in a slash has an empty filename() in std::filesystem, so the name must
    // still come from the last real component.
    EXPECT_EQ(MCPBManifest::inspect(dir.path() / "My Weather_Server.beta/").name, "my-weather-server-beta");
}

TEST(ManifestFromFolder, AManifestInTheFolderIsTakenWhole)
{
    testing::TempDir dir;
    MCPBManifest written;
    written.name = "kept";
    // Left empty on purpose of the check below: a title derived from the name would be "Kept", so
    // an empty result proves that the written value was not filled in again.
    written.displayName = "";
    written.serverType = MCPBServerType::binary;
    written.entryPoint = "bin/server";
    putFile(dir.path(), "manifest.json", written.manifestJSON() + "");
    putFile(dir.path(), "package.json", R"({"name": "other"})");
    putFile(dir.path(), ".env.example", "TOKEN=\n");
    putFile(dir.path(), "icon.png", "png");

    // The package name and the TOKEN variable must leave no trace here. The icon is the exception:
    // its file name is expected although the file holds just the text "png", so inspection notes
    // the name without judging the content.
    const MCPBManifest manifest = MCPBManifest::inspect(dir.path());
    EXPECT_EQ(manifest.name, "kept");
    EXPECT_EQ(manifest.displayName, "");
    EXPECT_EQ(manifest.serverType, MCPBServerType::binary);
    EXPECT_TRUE(manifest.settings.empty());
    EXPECT_EQ(manifest.icon, "icon.png");

    // A manifest that does not parse counts as absent, and the package.json already in the folder
    // supplies the name.
    putFile(dir.path(), "manifest.json", "{not json");
    EXPECT_EQ(MCPBManifest::inspect(dir.path()).name, "other");
}

TEST(ManifestFromFolder, PackageJSONFillsANodeServer)
{
    testing::TempDir dir;
    putFile(dir.path(), "package.json", R"json({
        "name": "@acme/weather-mcp", "version": "2.0.0", "description": "Weather", "license": "MIT",
        "homepage": "https://acme.example", "keywords": ["weather", "mcp"],
        "author": "Ann Lee <ann@acme.example> (https://ann.example)",
        "engines": {"node": ">=18"}, "main": "./dist/server.js"
    })json");
    MCPBManifest manifest = MCPBManifest::inspect(dir.path());
    // The scope is dropped before the name is used: "@acme/weather-mcp" gives "weather-mcp", and
    // the title is built from that.
    EXPECT_EQ(manifest.name, "weather-mcp");
    EXPECT_EQ(manifest.displayName, "Weather MCP");
    EXPECT_EQ(manifest.version, "2.0.0");
    EXPECT_EQ(manifest.description, "Weather");
    EXPECT_EQ(manifest.license, "MIT");
    EXPECT_EQ(manifest.homepage, "https://acme.example");
    EXPECT_EQ(manifest.keywords, (std::vector<std::string> { "weather", "mcp" }));
    EXPECT_EQ(manifest.authorName, "Ann Lee");
    EXPECT_EQ(manifest.authorEmail, "ann@acme.example");
    EXPECT_EQ(manifest.authorURL, "https://ann.example");
    EXPECT_EQ(manifest.nodeVersion, ">=18");
    EXPECT_EQ(manifest.entryPoint, "dist/server.js");  // no candidate exists: the first one, without "./"

    // bin entries come first, ordered by command name; the first that exists wins.
    putFile(dir.path(), "package.json",
        R"({"name": "x", "bin": {"zz": "./cli/z.js", "aa": "cli/a.js"}, "main": "index.js", "author": {"name": "Bo"}})");
    // The candidates are now cli/a.js (for "aa"), cli/z.js (for "zz") and index.js. The first was
    // never created, so cli/z.js is chosen although index.js exists as well.
    putFile(dir.path(), "cli/z.js");
    putFile(dir.path(), "index.js");
    manifest = MCPBManifest::inspect(dir.path());
    EXPECT_EQ(manifest.entryPoint, "cli/z.js");
    EXPECT_EQ(manifest.authorName, "Bo");
    // The author is an object this time, without an email. The address from the first package.json
    // must not survive, as each inspection starts afresh.
    EXPECT_EQ(manifest.authorEmail, "");
}

TEST(ManifestFromFolder, TheFirstProjectFileDecidesTheServerType)
{
    struct Case {
        std::vector<std::pair<std::string, std::string>> files;
        MCPBServerType type;
        std::string entryPoint;
    };
    // A package.json that is broken, or whose top level is an array, does not count, and
    // pyproject.toml decides instead. The last two rows differ on purpose: main.py alone marks a
    // Python server, whereas server.py alone does not and leaves the Node default.
    const Case cases[] = {
        { { { "package.json", "{}" }, { "pyproject.toml", "" } }, MCPBServerType::node, "server/index.js" },
        { { { "package.json", "{oops" }, { "pyproject.toml", "" } }, MCPBServerType::uv, "src/server.py" },
        { { { "package.json", "[1]" }, { "pyproject.toml", "" }, { "main.py", "" } }, MCPBServerType::uv, "main.py" },
        { { { "pyproject.toml", "" }, { "requirements.txt", "" } }, MCPBServerType::uv, "src/server.py" },
        { { { "requirements.txt", "" }, { "server.py", "" } }, MCPBServerType::python, "server.py" },
        { { { "main.py", "" } }, MCPBServerType::python, "main.py" },
        { { { "server.py", "" } }, MCPBServerType::node, "server/index.js" },
    };
    for (const Case& c : cases) {
        // A fresh folder per case keeps the project files of one row from deciding the type of the
        // next.
        testing::TempDir dir;
        for (const auto& [path, text] : c.files)
            putFile(dir.path(), path, text);
        const MCPBManifest manifest = MCPBManifest::inspect(dir.path());
        EXPECT_EQ(manifest.serverType, c.type) << c.files.front().first << " " << c.files.back().first;
        EXPECT_EQ(manifest.entryPoint, c.entryPoint) << c.files.front().first << " " << c.files.back().first;
    }

    // The same lone server.py as in the last row, but now with an executable under bin, which is
    // enough to make it a binary server.
    testing::TempDir binary;
    putFile(binary.path(), "server.py");
    putFile(binary.path(), "bin/weather", "", executable);
    const MCPBManifest manifest = MCPBManifest::inspect(binary.path());
    EXPECT_EQ(manifest.serverType, MCPBServerType::binary);
    EXPECT_EQ(manifest.command, "${__dirname}/bin/weather");
}

TEST(ManifestFromFolder, PythonPathOnlyWhenThePackagesAreThere)
{
    testing::TempDir dir;
    putFile(dir.path(), "requirements.txt");
    putFile(dir.path(), "server/main.py");
    EXPECT_TRUE(MCPBManifest::inspect(dir.path()).env.empty());
    // The folder stays empty; its presence alone adds the variable.
    putFolder(dir.path(), "server/lib");
    const MCPBManifest manifest = MCPBManifest::inspect(dir.path());
    EXPECT_EQ(manifest.command, "python3");
    // The outer parentheses keep the commas inside the braces from being read as separate macro
    // arguments, and decltype spares spelling out the vector type.
    EXPECT_EQ(envRows(manifest), (decltype(envRows(manifest)) { { "PYTHONPATH", "${__dirname}/server/lib" } }));
}

TEST(ManifestFromFolder, AUVProjectFindsItsModuleEntryPoint)
{
    testing::TempDir dir;
    putFile(dir.path(), "pyproject.toml", "[project]\nname = \"weather-mcp\"\nversion = \"0.2.0\"\nrequires-python = \">=3.10\"\n");
    // The module folder is the project name with its hyphen turned into an underscore: weather-mcp
    // is looked up as src/weather_mcp.
    putFile(dir.path(), "src/weather_mcp/__main__.py");
    const MCPBManifest manifest = MCPBManifest::inspect(dir.path());
    EXPECT_EQ(manifest.serverType, MCPBServerType::uv);
    EXPECT_EQ(manifest.name, "weather-mcp");
    EXPECT_EQ(manifest.version, "0.2.0");
    EXPECT_EQ(manifest.pythonVersion, ">=3.10");
    EXPECT_EQ(manifest.entryPoint, "src/weather_mcp/__main__.py");
    EXPECT_EQ(manifest.command, "uv");
    // The entry point carries no ${__dirname} prefix here, unlike the Node case, because
    // --directory already makes uv work from the bundle folder.
    EXPECT_EQ(manifest.args, (std::vector<std::string> { "run", "--directory", "${__dirname}", "src/weather_mcp/__main__.py" }));
}

TEST(ManifestFromFolder, EnvironmentTemplateVariablesBecomeSettings)
{
    testing::TempDir dir;
    // Four variables come out of nine lines. The comment is skipped although it has an equals
    // sign, "export " and the surrounding blanks and carriage return are stripped, and a repeated
    // name is ignored. Token and TOKEN differ in case and both count; a line without a name or an
    // equals sign does not.
    putFile(dir.path(), ".env.example",
        "# comment = not a variable\n"
        "export API_KEY=abc123\n"
        "  PORT=8080\r\n"
        "API_KEY=other\n"
        "no equals sign\n"
        "Token=\n"
        "TOKEN=\n"
        "TOKEN=again\n"
        "=empty\n");
    const MCPBManifest manifest = MCPBManifest::inspect(dir.path());
    EXPECT_EQ(envRows(manifest),
        (decltype(envRows(manifest)) { { "API_KEY", "${user_config.api_key}" }, { "PORT", "${user_config.port}" },
            { "Token", "${user_config.token}" }, { "TOKEN", "${user_config.token}" } }));
    // An ASSERT, because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(manifest.settings.size(), 4u);
    const MCPBSetting& key = manifest.settings[0];
    EXPECT_EQ(key.key, "api_key");
    EXPECT_EQ(key.title, "API Key");
    EXPECT_EQ(key.description, "API Key for this server");
    EXPECT_TRUE(key.required && key.sensitive);
    EXPECT_EQ(key.type, MCPBSettingType::string);
    // The template's value abc123 must not be carried into the manifest as a default.
    EXPECT_TRUE(key.defaultValue.empty());
    const MCPBSetting& port = manifest.settings[1];
    EXPECT_EQ(port.key, "port");
    EXPECT_EQ(port.title, "Port");
    EXPECT_FALSE(port.required || port.sensitive);
    EXPECT_EQ(manifest.settings[2].key, "token");
    EXPECT_EQ(manifest.settings[3].key, "token");
}

TEST(ManifestFromFolder, ATemplateThatIsNotUTF8GivesWayToTheNext)
{
    testing::TempDir dir;
    // The byte 0xFF cannot occur in UTF-8, so this whole file is passed over. The sample file is
    // then used, and the template file after it is not consulted.
    putFile(dir.path(), ".env.example", "BAD\xff=1\n");
    putFile(dir.path(), ".env.sample", "HOST=\n");
    putFile(dir.path(), ".env.template", "NEVER=\n");
    const MCPBManifest manifest = MCPBManifest::inspect(dir.path());
    EXPECT_EQ(envRows(manifest), (decltype(envRows(manifest)) { { "HOST", "${user_config.host}" } }));
}

// The icon is read while the window opens: an icon.png that is a pipe would stall the read (and
// quitting) until something writes to it, a link could read a file outside the folder, and a huge
// file would all be held in memory.
TEST(ManifestFromFolder, TheFolderIconIsARegularPNGInsideTheFolderOfBoundedSize)
{
    const std::string png = testing::tinyPNG(16, 16);
    testing::TempDir outside;
    // A valid PNG, so that the link case can fail for its location and not for its content.
    putFile(outside.path(), "icon.png", png);
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        bool read;
    };
    const Case cases[] = {
        { "a PNG", [&](const auto& folder) { putFile(folder, "icon.png", png); }, true },
        { "a link to a PNG inside",
            [&](const auto& folder) {
                putFile(folder, "art/logo.png", png);
                // A relative link target is resolved from the folder that holds the link, so this
                // one stays inside.
                std::filesystem::create_symlink("art/logo.png", folder / "icon.png");
            },
            true },
        { "no PNG", [](const auto& folder) { putFile(folder, "icon.png", "GIF89a"); }, false },
        { "a pipe", [](const auto& folder) { testing::putPipe(folder, "icon.png"); }, false },
        { "a link out of the folder",
            [&](const auto& folder) { std::filesystem::create_symlink(outside / "icon.png", folder / "icon.png"); },
            false },
        { "a folder", [](const auto& folder) { putFolder(folder, "icon.png"); }, false },
        { "over the limit",
            [&](const auto& folder) {
                // The file begins as a valid PNG and is then stretched to one byte past the limit,
                // which leaves the size as the reason for refusal.
                putFile(folder, "icon.png", png);
                std::filesystem::resize_file(folder / "icon.png", MCPB::iconSizeLimit + 1);
            },
            false },
        { "missing", [](const auto&) {}, false },
    };
    for (const Case& c : cases) {
        testing::TempDir folder;
        c.make(folder.path());
        const std::optional<std::string> icon = MCPB::folderIcon(folder.path());
        EXPECT_EQ(icon.has_value(), c.read) << c.name;
        // Comparing the bytes also shows that the icon comes back complete and unaltered.
        EXPECT_EQ(icon.value_or(""), c.read ? png : "") << c.name;
    }
}

}  // namespace
}  // namespace vellumbry
