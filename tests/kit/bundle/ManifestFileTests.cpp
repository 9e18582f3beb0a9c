/*
 * Pins how MCPBManifest is written as manifest.json and read back. Writing is compared as exact
 * text, covering key order, indentation and which empty fields are left out, and reading is
 * compared as whole forms. The two directions are lossy in known ways: nameless rows, flags that
 * don't suit a type and defaults that can't be converted are dropped, and settings come back
 * sorted by key. The last test joins both directions and spells out those differences.
 */
#include "bundle/MCPBManifest.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vellumbry {
namespace {

// Besides ordinary values it holds some the writer must drop or keep on purpose, so changing an
// entry here affects both the exact text below and the round trip at the end.
MCPBManifest fullManifest()
{
    MCPBManifest m;
    m.name = "weather";
    m.displayName = "Weather";
    m.version = "1.2.3";
    m.description = "Forecasts";
    m.longDescription = "Long text\nwith a line";
    m.authorName = "Ann Lee";
    m.authorEmail = "ann@example.org";
    m.authorURL = "https://ann.example";
    m.homepage = "https://weather.example";
    m.documentation = "https://weather.example/docs";
    m.support = "https://weather.example/help";
    m.license = "MIT";
    // The blank keyword is written as it stands, unlike the nameless variable and the nameless
    // tool below, which are dropped.
    m.keywords = { "weather", "" };
    m.serverType = MCPBServerType::node;
    m.entryPoint = "server/index.js";
    m.command = "node";
    m.args = { "${__dirname}/server/index.js", "--port", "${user_config.port}" };
    m.env = { MCPBEnvVar("API_KEY", "${user_config.api_key}"), MCPBEnvVar("", "dropped") };
    m.settings = {
        MCPBSetting("api_key", MCPBSettingType::string, "API Key", "The key", true, true),
        MCPBSetting("port", MCPBSettingType::number, "Port", "The port", false, false, false, "8080", 1.0, 65535.0),
    };
    m.tools = { MCPBTool("forecast", "Gets a forecast"), MCPBTool("", "nameless"), MCPBTool("alerts") };
    m.toolsGenerated = true;
    m.platforms = { "darwin", "linux" };
    m.nodeVersion = ">=18";
    // Left out of the file, because a node server only gets its node runtime.
    m.pythonVersion = ">=3.10";
    m.claudeDesktopVersion = ">=0.10.0";
    m.privacyPolicies = { "https://weather.example/privacy" };
    m.icon = "icon.png";
    // These names are only remembered for the warning in validate; the writer doesn't put them
    // back.
    m.unsupportedFields = { "x_extra" };
    return m;
}

// Empty optional fields disappear, while required ones stay as empty strings. The args list is
// written even when empty, but env is not, and the text ends with a newline.
TEST(ManifestFile, TheEmptyManifestIsWrittenWithItsRequiredKeysOnly)
{
    EXPECT_EQ(MCPBManifest().manifestJSON(),
        "{\n"
        "  \"manifest_version\": \"0.3\",\n"
        "  \"name\": \"\",\n"
        "  \"version\": \"1.0.0\",\n"
        "  \"description\": \"\",\n"
        "  \"author\": {\n"
        "    \"name\": \"\"\n"
        "  },\n"
        "  \"server\": {\n"
        "    \"type\": \"node\",\n"
        "    \"entry_point\": \"\",\n"
        "    \"mcp_config\": {\n"
        "      \"command\": \"\",\n"
        "      \"args\": []\n"
        "    }\n"
        "  }\n"
        "}\n");
}

// Flags appear only when true, so the port has neither "required" nor "sensitive". Numbers lose a
// needless fraction (65535.0 becomes 65535), and the default typed as "8080" comes out as a
// number, not a string.
TEST(ManifestFile, EveryKeyInItsPlace)
{
    EXPECT_EQ(fullManifest().manifestJSON(), R"({
  "manifest_version": "0.3",
  "name": "weather",
  "display_name": "Weather",
  "version": "1.2.3",
  "description": "Forecasts",
  "long_description": "Long text\nwith a line",
  "author": {
    "name": "Ann Lee",
    "email": "ann@example.org",
    "url": "https://ann.example"
  },
  "homepage": "https://weather.example",
  "documentation": "https://weather.example/docs",
  "support": "https://weather.example/help",
  "icon": "icon.png",
  "server": {
    "type": "node",
    "entry_point": "server/index.js",
    "mcp_config": {
      "command": "node",
      "args": [
        "${__dirname}/server/index.js",
        "--port",
        "${user_config.port}"
      ],
      "env": {
        "API_KEY": "${user_config.api_key}"
      }
    }
  },
  "tools": [
    {
      "name": "forecast",
      "description": "Gets a forecast"
    },
    {
      "name": "alerts"
    }
  ],
  "tools_generated": true,
  "keywords": [
    "weather",
    ""
  ],
  "license": "MIT",
  "privacy_policies": [
    "https://weather.example/privacy"
  ],
  "compatibility": {
    "claude_desktop": ">=0.10.0",
    "platforms": [
      "darwin",
      "linux"
    ],
    "runtimes": {
      "node": ">=18"
    }
  },
  "user_config": {
    "api_key": {
      "type": "string",
      "title": "API Key",
      "description": "The key",
      "required": true,
      "sensitive": true
    },
    "port": {
      "type": "number",
      "title": "Port",
      "description": "The port",
      "default": 8080,
      "min": 1,
      "max": 65535
    }
  }
}
)");
}

TEST(ManifestFile, RuntimesFollowTheServerType)
{
    MCPBManifest uv;
    uv.serverType = MCPBServerType::uv;
    uv.pythonVersion = ">=3.10";
    uv.nodeVersion = ">=18";
    const std::string uvText = uv.manifestJSON();
    // The format version follows the server type: uv is written as 0.4, where the node forms above
    // have 0.3.
    EXPECT_NE(uvText.find("\"manifest_version\": \"0.4\""), std::string::npos);
    EXPECT_NE(uvText.find("\"runtimes\": {\n      \"python\": \">=3.10\"\n    }"), std::string::npos) << uvText;
    EXPECT_EQ(uvText.find("\"node\": "), std::string::npos);

    // The copy still carries both runtime versions. A binary uses neither, and with no platforms
    // set the whole compatibility object has nothing in it and is left out.
    MCPBManifest binary = uv;
    binary.serverType = MCPBServerType::binary;
    EXPECT_EQ(binary.manifestJSON().find("compatibility"), std::string::npos);
    // One platform is enough to bring compatibility back, still without an empty runtimes object.
    binary.platforms = { "linux" };
    const std::string binaryText = binary.manifestJSON();
    EXPECT_NE(binaryText.find("\"compatibility\""), std::string::npos);
    EXPECT_EQ(binaryText.find("runtimes"), std::string::npos);
}

TEST(ManifestFile, DefaultsAreConvertedToTheSettingsType)
{
    struct Case {
        MCPBSettingType type;
        bool multiple;
        std::string typed;
        std::optional<std::string> json;  // printed, or nothing
    };
    const auto number = MCPBSettingType::number;
    const auto boolean = MCPBSettingType::boolean;
    // Text keeps its outer blanks unless it is nothing but blanks; the other types are trimmed.
    // "inf" and "nan" are refused because JSON has no such numbers. In the last row \r\n counts as
    // one break and the empty line after it is skipped, but the line of three blanks is trimmed
    // only after the split, so it stays as "". The Unicode line and paragraph separators split
    // lines too.
    const Case cases[] = {
        { MCPBSettingType::string, false, "  spaced  ", R"("  spaced  ")" },
        { MCPBSettingType::string, false, " \n ", std::nullopt },
        { number, false, "8080", "8080" },
        { number, false, "2.50", "2.5" },
        { number, false, "8080 ", "8080" },
        { number, false, "\n-3e2\t", "-300" },
        { number, false, "80 80", std::nullopt },
        { number, false, "inf", std::nullopt },
        { number, false, "nan", std::nullopt },
        { number, false, "eight", std::nullopt },
        { boolean, false, " Yes ", "true" },
        { boolean, false, "ON", "true" },
        { boolean, false, "1", "true" },
        { boolean, false, "off", "false" },
        { boolean, false, "No", "false" },
        { boolean, false, "maybe", std::nullopt },
        { MCPBSettingType::directory, false, "  /data \n", R"("/data")" },
        { MCPBSettingType::file, true, " /a.txt \r\n\n\t/b.txt\u2028   \u2029/c", "[\n  \"/a.txt\",\n  \"/b.txt\",\n  \"\",\n  \"/c\"\n]" },
    };
    for (const Case& c : cases) {
        MCPBSetting setting("k", c.type, "K", "K", false, false, c.multiple, c.typed);
        const std::optional<JSONOut> json = setting.defaultJSON();
        // An absent default and a printed one are both compared as optional text, so a value where
        // none is expected fails too.
        EXPECT_EQ(json ? std::optional(json->pretty()) : std::nullopt, c.json) << c.typed;
    }
}

TEST(ManifestFile, FlagsAndBoundsAreWrittenOnlyForTheTypesThatTakeThem)
{
    const auto entry = [](MCPBSettingType type) {
        // Both flags and both bounds are set for every type, so what is missing from the output
        // was dropped because of the type: text keeps "sensitive", files keep "multiple", and
        // numbers keep the bounds.
        return MCPBSetting("k", type, "T", "D", false, true, true, "", 1.0, 2.0).manifestEntry().pretty();
    };
    EXPECT_EQ(entry(MCPBSettingType::string),
        "{\n  \"type\": \"string\",\n  \"title\": \"T\",\n  \"description\": \"D\",\n  \"sensitive\": true\n}");
    EXPECT_EQ(entry(MCPBSettingType::file),
        "{\n  \"type\": \"file\",\n  \"title\": \"T\",\n  \"description\": \"D\",\n  \"multiple\": true\n}");
    EXPECT_EQ(entry(MCPBSettingType::number),
        "{\n  \"type\": \"number\",\n  \"title\": \"T\",\n  \"description\": \"D\",\n  \"min\": 1,\n  \"max\": 2\n}");

    MCPBSetting unbounded("k", MCPBSettingType::number, "T", "D");
    // Bounds that aren't finite can't be written in JSON, so they are left out. Parsing the full
    // manifest afterwards shows that the file is still valid.
    unbounded.min = -INFINITY;
    unbounded.max = NAN;
    EXPECT_EQ(unbounded.manifestEntry().pretty().find("min"), std::string::npos);
    EXPECT_TRUE(MCPBManifest::parse([&] {
        MCPBManifest m;
        m.settings = { unbounded };
        return m.manifestJSON();
    }()));
}

TEST(ManifestFile, SettingsAndEnvironmentRowsAreWrittenAsTyped)
{
    MCPBManifest m;
    // Names aren't trimmed and a repeated name isn't merged, so what the user typed reaches the
    // file even if it is odd. Only an empty variable name removes the row.
    m.env = { MCPBEnvVar(" A ", "1"), MCPBEnvVar("B", "2"), MCPBEnvVar("B", "3") };
    // Unlike variables, settings with an empty key are written, and both of them.
    m.settings = { MCPBSetting("", MCPBSettingType::string, "", ""), MCPBSetting("", MCPBSettingType::string, "", "") };
    const std::string text = m.manifestJSON();
    EXPECT_NE(text.find("\"env\": {\n        \" A \": \"1\",\n        \"B\": \"2\",\n        \"B\": \"3\"\n      }"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("\"user_config\": {\n    \"\": {"), std::string::npos);
    // The first and last positions differ only if the key occurs at least twice.
    EXPECT_NE(text.rfind("\"\": {"), text.find("\"\": {")) << "both settings with the empty key are written";
}

TEST(ManifestFile, ReadingRejectsWhatIsNotAJSONObject)
{
    // The reader is strict: the top level must be an object, with no trailing comma, no comment,
    // nothing after the closing brace, and valid UTF-8 inside strings.
    for (const std::string bytes : { "", "[]", "\"x\"", "12", "{", "{} {}", "{\"a\":1,}", "// c\n{}", "{\"name\":\"\xff\"}" })
        EXPECT_EQ(MCPBManifest::parse(bytes), std::nullopt) << bytes;
    // An empty object is fine and gives the default form, so absent keys fall back to defaults and
    // aren't errors.
    EXPECT_EQ(MCPBManifest::parse("{}"), MCPBManifest());
}

TEST(ManifestFile, WronglyTypedMembersReadAsAbsent)
{
    // One bad element spoils its whole container: the 1 empties the keywords, the null empties the
    // arguments, and the number beside ">=18" loses the node version too. The containers around it
    // survive, so the command and the platforms are still read. "Node" with a capital isn't a
    // known type and falls back to the default.
    const auto manifest = MCPBManifest::parse(R"({
        "name": 5, "version": true, "author": "Ann", "keywords": ["a", 1], "tools_generated": "true",
        "tools": [{"name": "t"}, 3],
        "server": {"type": "Node", "entry_point": ["x"], "mcp_config": {"command": "node", "args": ["a", null],
            "env": {"A": "1", "B": 2}}},
        "compatibility": {"platforms": ["linux"], "runtimes": {"node": ">=18", "python": 3}},
        "user_config": {"a": {"type": "string"}, "b": 1}
    })");
    ASSERT_TRUE(manifest);
    MCPBManifest expected;
    expected.command = "node";
    expected.platforms = { "linux" };
    EXPECT_EQ(*manifest, expected);

    // The members of an object are read in sorted key order, not file order, and capitals sort
    // before small letters: "Y" comes before "z", and "Alpha" before "zeta". "$schema" and
    // "dxt_version" are recognised, so they aren't listed as unsupported.
    const auto ordered = MCPBManifest::parse(R"({"server": {"mcp_config": {"env": {"b": "2", "a": "1"}}},
        "user_config": {"z": {"title": "Z"}, "Y": {"title": "Y"}}, "zeta": 1, "Alpha": 2, "$schema": "x", "dxt_version": "0.1"})");
    ASSERT_TRUE(ordered);
    ASSERT_EQ(ordered->env.size(), 2u);
    EXPECT_EQ(ordered->env[0].name, "a");
    EXPECT_EQ(ordered->env[1].name, "b");
    ASSERT_EQ(ordered->settings.size(), 2u);
    EXPECT_EQ(ordered->settings[0].key, "Y");
    EXPECT_EQ(ordered->unsupportedFields, (std::vector<std::string> { "Alpha", "zeta" }));
    const std::string written = ordered->manifestJSON();
    EXPECT_EQ(written.find("zeta"), std::string::npos);
    EXPECT_EQ(written.find("Alpha"), std::string::npos);
}

TEST(ManifestFile, ReadsSettingsWithTheirDefaultsAsText)
{
    // Defaults become the text a user would type: a list is joined with line breaks, and 2.50
    // turns into "2.5". The unknown type "text" is read as a string setting, and a list with a
    // non-string in it gives an empty default.
    const auto manifest = MCPBManifest::parse(R"({"user_config": {
        "a": {"type": "directory", "multiple": true, "default": ["/x", "/y"], "required": true},
        "b": {"type": "boolean", "default": false},
        "c": {"type": "number", "default": 8080, "min": 1, "max": 2.5},
        "d": {"type": "number", "default": 2.50},
        "e": {"type": "text", "default": "plain", "sensitive": true},
        "f": {"type": "file", "default": ["/x", 1]}
    }})");
    ASSERT_TRUE(manifest);
    const auto& s = manifest->settings;
    ASSERT_EQ(s.size(), 6u);
    EXPECT_EQ(s[0].type, MCPBSettingType::directory);
    EXPECT_TRUE(s[0].multiple && s[0].required);
    EXPECT_EQ(s[0].defaultValue, "/x\n/y");
    EXPECT_EQ(s[1].defaultValue, "false");
    EXPECT_EQ(s[2].defaultValue, "8080");
    EXPECT_EQ(s[2].min, 1.0);
    EXPECT_EQ(s[2].max, 2.5);
    EXPECT_EQ(s[3].defaultValue, "2.5");
    EXPECT_EQ(s[4].type, MCPBSettingType::string);
    EXPECT_TRUE(s[4].sensitive);
    EXPECT_EQ(s[4].defaultValue, "plain");
    EXPECT_EQ(s[5].defaultValue, "");
}

// Reading what we wrote gives the form back, but for what the format normalises.
TEST(ManifestFile, WritingThenReadingKeepsTheFormUpToNormalisation)
{
    MCPBManifest form = fullManifest();
    // A boolean with everything set that it can't have: hidden, several values and bounds. Those
    // are lost in the file, while " yes " is written as true.
    form.settings.push_back(MCPBSetting("flag", MCPBSettingType::boolean, "Flag", "F", false, true, true, " yes ", 0.0, 1.0));
    form.settings.push_back(MCPBSetting("count", MCPBSettingType::number, "Count", "C", false, false, false, "5.0"));
    // "many" can't become a number, so no default is written and the field comes back empty.
    form.settings.push_back(MCPBSetting("bad", MCPBSettingType::number, "Bad", "B", false, false, false, "many"));
    const std::optional<MCPBManifest> read = MCPBManifest::parse(form.manifestJSON());
    ASSERT_TRUE(read);

    // Starting from a copy of the form means that each line below names one intended loss; any
    // other difference fails the test.
    MCPBManifest expected = form;
    expected.env = { form.env[0] };
    expected.tools = { form.tools[0], form.tools[2] };
    expected.pythonVersion = "";
    expected.unsupportedFields = {};
    // Sorted by key the settings are api_key, bad, count, flag, port, which are positions 0, 4, 3,
    // 2 and 1 in the form.
    expected.settings = { form.settings[0], form.settings[4], form.settings[3], form.settings[2], form.settings[1] };
    for (MCPBSetting& setting : expected.settings) {
        if (setting.key == "flag") {
            setting.defaultValue = "true";
            setting.sensitive = setting.multiple = false;
            setting.min = setting.max = std::nullopt;
        }
        if (setting.key == "count")
            setting.defaultValue = "5";
        if (setting.key == "bad")
            setting.defaultValue = "";
    }
    // Row identities are new on reading.
    MCPBManifest got = *read;
    for (std::size_t i = 0; i < got.env.size(); ++i)
        got.env[i].id = expected.env[i].id;
    // The ids take part in the comparison, so they are copied across before it. Checking both
    // sizes keeps the index in range if the lengths differ, and the comparison below then reports
    // the difference.
    for (std::size_t i = 0; i < got.tools.size() && i < expected.tools.size(); ++i)
        got.tools[i].id = expected.tools[i].id;
    for (std::size_t i = 0; i < got.settings.size() && i < expected.settings.size(); ++i)
        got.settings[i].id = expected.settings[i].id;
    EXPECT_EQ(got, expected);
    // After one reading the form is normalised, so writing and reading it again must change
    // nothing in the text.
    EXPECT_EQ(read->manifestJSON(), MCPBManifest::parse(read->manifestJSON())->manifestJSON());
}

}  // namespace
}  // namespace vellumbry
