/*
 * Checks the rules that turn a bundle manifest into form text and form edits back into a manifest,
 * by calling MCPBFormRules' functions directly with no window open. Each test builds its own
 * manifest or plain values, so none depends on another's order. Functions such as makeSetting and
 * addSetting change the manifest they are given, and the tests then read its settings, env,
 * command and args. Two tests also use a temporary folder, one to compare a derived setting with
 * what MCPBManifest::inspect finds, the other to run the manifest's own validation.
 */
#include "bundle/MCPBFormRules.h"

#include "bundle/ManifestChecks.h"

#include "BundleFakes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace vellumbry::app {
namespace {

using Strings = std::vector<std::string>;

TEST(MCPBFormRules, proposedFileNameTakesNameAndVersionAsTheyStand)
{
    struct Case {
        std::string name, version, expected;
    };
    // An empty name falls back to "server", but an empty version has no fallback and leaves the
    // dash in place: "x" gives "x-.mcpb". Spaces around the name are kept.
    for (const Case& c : { Case { "weather", "1.2.0", "weather-1.2.0.mcpb" },
             Case { "", "2.0.0", "server-2.0.0.mcpb" }, Case { "x", "", "x-.mcpb" },
             Case { " spaced ", "1.0.0", " spaced -1.0.0.mcpb" } }) {
        MCPBManifest manifest;
        manifest.name = c.name;
        manifest.version = c.version;
        EXPECT_EQ(MCPBFormRules::proposedFileName(manifest), c.expected);
    }
    EXPECT_EQ(MCPBFormRules::statusText(0), QStringLiteral("Ready to export"));
    EXPECT_EQ(MCPBFormRules::statusText(3), QStringLiteral("3 to fix before export"));
}

TEST(MCPBFormRules, listFieldsTrimAndDropEmptyEntries)
{
    EXPECT_EQ(MCPBFormRules::keywordsFromText("weather,  forecast ,, rain,  ,"), (Strings { "weather", "forecast", "rain" }));
    EXPECT_EQ(MCPBFormRules::keywordsText({ "weather", "forecast" }), "weather, forecast");
    // The tab and the carriage return count as space to trim, so text with Windows line ends gives
    // the same entries.
    EXPECT_EQ(MCPBFormRules::linesFromText("  https://a.example \n\n\thttps://b.example\r\n   "),
        (Strings { "https://a.example", "https://b.example" }));
    EXPECT_EQ(MCPBFormRules::linesText({ "a", "b" }), "a\nb");
    // Arguments keep their spaces: a line of spaces is an argument.
    EXPECT_EQ(MCPBFormRules::argumentsFromText("--port\n\n 8080 \r\n--verbose"), (Strings { "--port", " 8080 ", "--verbose" }));
}

TEST(MCPBFormRules, platformsNeverReadAsAllWhenEveryOneIsOff)
{
    struct Case {
        Strings before;
        std::string identifier;
        bool on;
        Strings after;
    };
    // An empty list stands for every platform. Switching one off therefore has to write out the
    // other two, and switching on the last missing one folds the list back to empty. The result
    // comes in a fixed order, and an unknown name such as "beos" is dropped on the way.
    for (const Case& c : {
             Case { {}, "win32", false, { "darwin", "linux" } },
             Case { { "darwin", "linux" }, "win32", true, {} },
             Case { { "linux", "darwin" }, "darwin", false, { "linux" } },
             Case { { "darwin", "beos" }, "linux", true, { "darwin", "linux" } },
             // The last platform can't be switched off: an empty list would mean every platform.
             Case { { "linux" }, "linux", false, { "linux" } },
         }) {
        EXPECT_EQ(MCPBFormRules::platformsAfter(c.before, c.identifier, c.on), c.after) << c.identifier;
    }
    EXPECT_TRUE(MCPBFormRules::platformOn({}, "win32"));
    EXPECT_FALSE(MCPBFormRules::platformOn({ "linux" }, "win32"));
}

TEST(MCPBFormRules, makingASettingDerivesKeyAndTitleAsTheManifestFromAFolderDoes)
{
    for (const std::string name : { "X-Api-Key", "API_TOKEN", "DATABASE_URL" }) {
        vellumbry::testing::TempDir folder;
        testing::putFile(folder.path(), ".env.example", name + "=abc\n");
        // The folder's inspection supplies the expected values, so the two ways of making a
        // setting can't drift apart unnoticed.
        const MCPBManifest inspected = MCPBManifest::inspect(folder.path());
        ASSERT_EQ(inspected.settings.size(), 1U) << name;

        MCPBManifest manifest;
        manifest.env.emplace_back(name, "");
        MCPBFormRules::makeSetting(manifest, manifest.env[0].id);
        ASSERT_EQ(manifest.settings.size(), 1U);
        const MCPBSetting& made = manifest.settings[0];
        const MCPBSetting& expected = inspected.settings[0];
        EXPECT_EQ(made.key, expected.key) << name;
        EXPECT_EQ(made.title, expected.title) << name;
        EXPECT_EQ(made.description, expected.description) << name;
        EXPECT_EQ(made.required, expected.required) << name;
        EXPECT_EQ(made.sensitive, expected.sensitive) << name;
        // The variable no longer holds a value of its own: it now refers to the setting by key.
        EXPECT_EQ(manifest.env[0].value, expected.reference()) << name;
    }

    // An existing key: nothing is added, and the typed value goes nowhere but away.
    MCPBManifest manifest;
    // API_TOKEN lowercases to this key, so the variable is linked to the setting already there,
    // whose title and type stay as the user left them.
    manifest.settings.emplace_back("api_token", MCPBSettingType::number, "Mine", "");
    manifest.env.emplace_back("API_TOKEN", "secret-value");
    MCPBFormRules::makeSetting(manifest, manifest.env[0].id);
    ASSERT_EQ(manifest.settings.size(), 1U);
    EXPECT_EQ(manifest.settings[0].title, "Mine");
    EXPECT_EQ(manifest.env[0].value, "${user_config.api_token}");
}

// The checks take letters, digits and "_" as a key, starting with a letter or "_": every key
// the button makes passes them, whatever the variable is called.
TEST(MCPBFormRules, everyKeyMakeASettingMakesPassesTheChecks)
{
    struct Case {
        std::string name, key;
    };
    // Letters are lowercased and whatever a key can't hold becomes "_". A leading digit gets a "_"
    // in front. The accented letter gives one underscore and the name's own follows it, hence two
    // in "caf__key".
    const Case cases[] = { { "X-Api-Key", "x_api_key" }, { "API_TOKEN", "api_token" }, { "api.key", "api_key" },
        { "1PASSWORD_TOKEN", "_1password_token" }, { "CAF\u00C9_KEY", "caf__key" }, { "my key", "my_key" },
        { "my-key.v2", "my_key_v2" }, { "_private", "_private" } };
    vellumbry::testing::TempDir folder;
    MCPBManifest manifest;
    // The manifest grows through the loop, so settings.back() is the new setting only while the
    // expected keys differ: a repeated key would add nothing.
    for (const Case& c : cases) {
        manifest.env.emplace_back(c.name, "");
        MCPBFormRules::makeSetting(manifest, manifest.env.back().id);
        EXPECT_EQ(manifest.settings.back().key, c.key) << c.name;
    }
    // A manifest this bare may raise other issues; only errors about the settings matter here.
    for (const MCPBIssue& issue : manifest.validate(folder.path(), std::nullopt))
        EXPECT_FALSE(issue.field == "user_config" && issue.level == MCPBIssue::Level::error) << issue.message;
}

TEST(MCPBFormRules, makeASettingIsOfferedForSecretsAndEmptyValues)
{
    struct Case {
        std::string name, value;
        bool offered;
    };
    // A name that looks secret is offered even with a value typed in, an ordinary name only while
    // its value is empty. A value that is already a reference, or a variable without a name, is
    // not offered.
    for (const Case& c : { Case { "WEATHER_API_TOKEN", "", true }, Case { "WEATHER_API_TOKEN", "abc", true },
             Case { "WEATHER_API_TOKEN", "${user_config.weather_api_token}", false },
             Case { "DATABASE_URL", "postgres://x", false }, Case { "DATABASE_URL", "", true },
             Case { "", "", false } })
        EXPECT_EQ(MCPBFormRules::canMakeSetting(MCPBEnvVar(c.name, c.value)), c.offered) << c.name << "=" << c.value;
}

TEST(MCPBFormRules, settingsArePassedAndFoundInTheStartUpData)
{
    MCPBManifest manifest;
    manifest.serverType = MCPBServerType::node;
    manifest.entryPoint = "dist/main.js";
    manifest.args = { "--token", "${user_config.token}", "x" };
    manifest.env.emplace_back("KEEP", "1");
    // Arguments that refer to a setting survive the reset and go after the usual ones; "--token"
    // and "x" are dropped. The environment is left alone.
    MCPBFormRules::useUsualCommand(manifest);
    const auto usual = MCPBServerType(MCPBServerType::node).defaults("dist/main.js");
    Strings expected = usual.args;
    expected.push_back("${user_config.token}");
    EXPECT_EQ(manifest.command, usual.command);
    EXPECT_EQ(manifest.args, expected);
    ASSERT_EQ(manifest.env.size(), 1U);

    MCPBFormRules::addSetting(manifest);
    MCPBFormRules::addSetting(manifest);
    ASSERT_EQ(manifest.settings.size(), 2U);
    // The second new setting needs a key of its own, as references find settings by key.
    EXPECT_EQ(manifest.settings[1].key, "setting_2");
    const MCPBSetting setting("api_token", MCPBSettingType::string, "", "");
    EXPECT_FALSE(MCPBFormRules::isReferenced(manifest, setting));
    MCPBFormRules::passAsEnvironmentVariable(manifest, setting);
    EXPECT_EQ(manifest.env.back().name, "API_TOKEN");
    EXPECT_EQ(manifest.env.back().value, "${user_config.api_token}");
    EXPECT_TRUE(MCPBFormRules::isReferenced(manifest, setting));
    // With the variable gone, the command is the one place left that can hold the reference.
    manifest.env.pop_back();
    manifest.command = "${user_config.api_token}";
    EXPECT_TRUE(MCPBFormRules::isReferenced(manifest, setting));
}

TEST(MCPBFormRules, theSummaryNamesTheIconOnlyWhenThereIsOne)
{
    MCPBContents contents;
    // 1500 and 500 bytes add up to 2000, shown as 2 KB.
    contents.files = { { "a.js", 1500, false }, { "run", 500, true } };
    EXPECT_EQ(MCPBFormRules::summaryText(contents, true),
        QStringLiteral("manifest.json, the icon, and 2 files from the folder (2 KB)."));
    EXPECT_EQ(MCPBFormRules::summaryText(contents, false), QStringLiteral("manifest.json and 2 files from the folder (2 KB)."));
    EXPECT_EQ(MCPBFormRules::fileRowText(contents.files[1]), QStringLiteral("run  (executable)"));
    // The list shows up to 400 files, so 401 leaves one to mention and 400 leaves no text at all.
    EXPECT_EQ(MCPBFormRules::moreFilesText(400), QString());
    EXPECT_EQ(MCPBFormRules::moreFilesText(401), QStringLiteral("\u2026and 1 more"));
}

TEST(MCPBFormRules, linksOpenOnlyOverHttps)
{
    for (const auto& [url, opens] : std::vector<std::pair<std::string, bool>> { { "https://example.org/manifest", true },
             { "http://example.org", false }, { "javascript:alert(1)", false }, { "file:///etc/passwd", false },
             { "https://", false }, { "HTTPS://example.org", true }, { "example.org", false } })
        EXPECT_EQ(MCPBFormRules::isHttpsLink(url), opens) << url;
    EXPECT_TRUE(MCPBFormRules::isHttpsLink(MCPB::manifestSpecURL()));
}

}  // namespace
}  // namespace vellumbry::app
