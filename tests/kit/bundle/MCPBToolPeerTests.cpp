// The official bundle tool, pinned under tests/peers/mcpb (scripts/setup.sh installs it), and the
// system's archive readers take what we write.

#include "bundle/BundlePacker.h"

#include "FolderBuilder.h"
#include "PeerCommand.h"
#include "TinyPNG.h"
#include "ZipListing.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vellumbry {
namespace {

using testing::putFile;
using testing::readWholeFile;

// The path starts from VELLUMBRY_PEERS, a macro that has to be defined when this file is compiled.
// The .bin folder is where npm puts the runnable commands of installed packages.
const std::filesystem::path mcpbTool = std::filesystem::path(VELLUMBRY_PEERS) / "mcpb/node_modules/.bin/mcpb";

// Both halves are needed: the file must be executable by this user, and node must be there to run
// it. Tests that use the tool skip when this is false, so a machine without it doesn't report
// failures.
bool haveTool()
{
    return ::access(mcpbTool.c_str(), X_OK) == 0 && testing::hasProgram("node");
}

// A manifest that uses every part of the format for a server of this type.
MCPBManifest richManifest(MCPBServerType type)
{
    MCPBManifest m;
    // The name varies with the type, so the node form is called "weather-node", which the
    // unpacking test looks for in the unpacked manifest.
    m.name = "weather-" + std::string(type.rawValue());
    m.displayName = "Weather";
    m.version = "1.2.3-beta.1";
    m.description = "Forecasts";
    m.longDescription = "Forecasts for \"anywhere\".\nTwo lines.";
    m.authorName = "Ann Lee";
    m.authorEmail = "ann@example.org";
    m.authorURL = "https://ann.example";
    m.homepage = "https://weather.example";
    m.documentation = "https://weather.example/docs";
    m.support = "https://weather.example/support";
    m.license = "MIT";
    m.keywords = { "weather", "forecast" };
    m.serverType = type;
    // Python and uv servers share the last branch, since both start from a .py file.
    m.entryPoint = type == MCPBServerType::node ? "server/index.js"
        : type == MCPBServerType::binary        ? "bin/weather"
                                                : "server/main.py";
    // The launch defaults are worked out from the entry point, so m.entryPoint has to be set
    // before this call.
    const MCPBServerType::Launch launch = type.defaults(m.entryPoint);
    m.command = launch.command;
    m.args = launch.args;
    // Added after the default arguments, so whatever the type needs to start the server keeps its
    // place at the front.
    m.args.push_back("--units=${user_config.units}");
    m.env = launch.env;
    m.env.emplace_back("API_KEY", "${user_config.api_key}");
    m.env.emplace_back("CACHE_DIRS", "${user_config.cache_dirs}");
    // The list covers the six setting types. Defaults are held as text whatever the type: "3" is
    // written as a number, "yes" as true, and the two lines of "/tmp/a\n/tmp/b" as an array of two
    // folders, because that setting takes several values.
    m.settings = {
        MCPBSetting("api_key", MCPBSettingType::string, "API Key", "Your key", true, true),
        MCPBSetting("units", MCPBSettingType::string, "Units", "metric or imperial", false, false, false, "metric"),
        MCPBSetting("days", MCPBSettingType::number, "Days", "Days ahead", false, false, false, "3", 1.0, 14.0),
        MCPBSetting("alerts", MCPBSettingType::boolean, "Alerts", "Show alerts", false, false, false, "yes"),
        MCPBSetting("cache_dirs", MCPBSettingType::directory, "Cache", "Cache folders", false, false, true, "/tmp/a\n/tmp/b"),
        MCPBSetting("config", MCPBSettingType::file, "Config", "A config file"),
    };
    m.tools = { MCPBTool("forecast", "Gets a forecast"), MCPBTool("alerts") };
    m.toolsGenerated = true;
    m.platforms = { "darwin", "win32", "linux" };
    // Both runtimes are filled in for every type; the writer keeps only the one that suits the
    // server type, and neither for a binary.
    m.nodeVersion = ">=18.0.0";
    m.pythonVersion = ">=3.10";
    m.claudeDesktopVersion = ">=0.10.0";
    m.privacyPolicies = { "https://weather.example/privacy" };
    m.icon = "icon.png";
    return m;
}

TEST(MCPBToolPeer, ValidatesOurManifestForEveryServerType)
{
    if (!haveTool())
        GTEST_SKIP() << "the mcpb peer is not installed (scripts/setup.sh installs it)";
    for (const MCPBServerType type : MCPBServerType::allCases()) {
        testing::TempDir dir;
        putFile(dir.path(), "manifest.json", richManifest(type).manifestJSON());
        putFile(dir.path(), "icon.png", testing::tinyPNG(16, 16));
        const auto result = testing::runCommand({ mcpbTool.string(), "validate", (dir / "manifest.json").string() });
        EXPECT_EQ(result.exitCode, 0) << type.rawValue() << ":\n" << result.output;

        // This replaces the full manifest in the same folder. The tool is expected to accept empty
        // strings for the required keys, so its verdict is looser than MCPBManifest::validate,
        // which reports those fields as errors.
        putFile(dir.path(), "manifest.json", MCPBManifest().manifestJSON());
        const auto empty = testing::runCommand({ mcpbTool.string(), "validate", (dir / "manifest.json").string() });
        EXPECT_EQ(empty.exitCode, 0) << "the empty manifest:\n" << empty.output;
    }

    // The tool does reject what is wrong, so its passing means something.
    testing::TempDir dir;
    // The version, description, author and server are absent here, not just empty, and that is
    // what the tool must refuse.
    putFile(dir.path(), "manifest.json", R"({"manifest_version": "0.3", "name": "x"})");
    EXPECT_NE(testing::runCommand({ mcpbTool.string(), "validate", (dir / "manifest.json").string() }).exitCode, 0);
}

TEST(MCPBToolPeer, ReadsAndUnpacksOurBundles)
{
    if (!haveTool())
        GTEST_SKIP() << "the mcpb peer is not installed (scripts/setup.sh installs it)";
    testing::TempDir server;
    testing::TempDir out;
    const std::string script = "console.log('weather');\n";
    putFile(server.path(), "server/index.js", script);
    // The only file here with execute permission; the mode check after unpacking depends on it.
    putFile(server.path(), "server/run.sh", "#!/bin/sh\n", std::filesystem::perms(0755));
    putFile(server.path(), "node_modules/zod/index.js", std::string(20000, 'z'));
    // An accented letter in both the folder and the file name shows that names outside ASCII
    // survive packing and unpacking.
    putFile(server.path(), "données/é.txt", "é");
    // The bundle goes to a folder of its own, so it is never among the files being packed.
    const auto bundle = out / "weather.mcpb";
    const std::string icon = testing::tinyPNG(64, 64);
    // The icon is handed over as bytes and isn't in the server folder, yet it must come out as
    // icon.png, the name the manifest gives.
    MCPBPacker::pack(richManifest(MCPBServerType::node), server.path(), icon, bundle);

    const auto info = testing::runCommand({ mcpbTool.string(), "info", bundle.string() });
    EXPECT_EQ(info.exitCode, 0) << info.output;
    EXPECT_NE(info.output.find("weather.mcpb"), std::string::npos) << info.output;

    const auto unpacked = out / "unpacked";
    const auto unpack = testing::runCommand({ mcpbTool.string(), "unpack", bundle.string(), unpacked.string() });
    // A hard stop, because the checks below read from the unpacked folder.
    ASSERT_EQ(unpack.exitCode, 0) << unpack.output;
    EXPECT_EQ(readWholeFile(unpacked / "server/index.js"), script);
    EXPECT_EQ(readWholeFile(unpacked / "node_modules/zod/index.js"), std::string(20000, 'z'));
    EXPECT_EQ(readWholeFile(unpacked / "données/é.txt"), "é");
    EXPECT_EQ(readWholeFile(unpacked / "icon.png"), icon);
    EXPECT_EQ(MCPBManifest::parse(readWholeFile(unpacked / "manifest.json"))->name, "weather-node");
    struct stat status {};
    ASSERT_EQ(::stat((unpacked / "server/run.sh").c_str(), &status), 0);
    // The mask keeps the three execute bits: 0755 & 0111 is 0111. The other permission bits aren't
    // compared, so the result doesn't hang on the umask.
    EXPECT_EQ(status.st_mode & 0111, 0111u) << std::oct << status.st_mode;

    const auto validate = testing::runCommand({ mcpbTool.string(), "validate", (unpacked / "manifest.json").string() });
    EXPECT_EQ(validate.exitCode, 0) << validate.output;
}

TEST(MCPBToolPeer, SystemArchiveReadersCheckOurBundles)
{
    for (const char* program : { "unzip", "python3" }) {
        if (!testing::hasProgram(program))
            GTEST_SKIP() << program << " is not installed";
    }
    testing::TempDir server;
    testing::TempDir out;
    putFile(server.path(), "server/index.js", "x");
    putFile(server.path(), "lib/data.bin", std::string(5000, '\x01'));
    const auto bundle = out / "a.mcpb";
    // No icon bytes are passed although the manifest names icon.png, and the listing below expects
    // no such entry. The folder has no server/main.py either: packing doesn't run the form's
    // checks.
    MCPBPacker::pack(richManifest(MCPBServerType::python), server.path(), std::nullopt, bundle);
    // With -t, unzip reads the entries and compares their checksums without writing files.
    const auto unzip = testing::runCommand({ "unzip", "-t", bundle.string() });
    EXPECT_EQ(unzip.exitCode, 0) << unzip.output;
    // testzip gives None when no entry is damaged; otherwise the assert makes python exit with an
    // error. The star prints the names on one line with spaces between them.
    const auto python = testing::runCommand({ "python3", "-c",
        "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\nprint(*z.namelist())",
        bundle.string() });
    EXPECT_EQ(python.exitCode, 0) << python.output;
    // The manifest comes first and the rest follows in path order, so lib precedes server although
    // it was created later.
    EXPECT_EQ(python.output, "manifest.json lib/data.bin server/index.js\n");
}

}  // namespace
}  // namespace vellumbry
