/*
 * Pins down the plain data behind a bundle's manifest: its starting values, the raw values and
 * labels of its enumerations, how its rows compare, what each server type launches and which names
 * are taken for secrets. The tests work on values in memory and touch no files. Many compare whole
 * lists, so a new enumeration case or a changed order has to be entered here too.
 */
#include "bundle/MCPBManifest.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

TEST(MCPBManifest, TheEmptyManifestAndItsFormatVersion)
{
    MCPBManifest manifest;
    EXPECT_EQ(manifest.version, "1.0.0");
    EXPECT_EQ(manifest.serverType, MCPBServerType::node);
    EXPECT_FALSE(manifest.toolsGenerated);
    EXPECT_TRUE(manifest.name.empty() && manifest.entryPoint.empty() && manifest.icon.empty());
    EXPECT_TRUE(manifest.settings.empty() && manifest.unsupportedFields.empty());
    EXPECT_EQ(manifest.manifestVersion(), "0.3");
    // The format version follows the server type at the time of the call: uv raises it to 0.4, and
    // changing to binary brings it back to 0.3.
    manifest.serverType = MCPBServerType::uv;
    EXPECT_EQ(manifest.manifestVersion(), "0.4");
    manifest.serverType = MCPBServerType::binary;
    EXPECT_EQ(manifest.manifestVersion(), "0.3");
    EXPECT_EQ(MCPBManifest(), MCPBManifest());
}

TEST(MCPBManifest, EnumerationsReadOnlyTheirExactRawValues)
{
    std::vector<std::string> raw;
    std::vector<std::string> labels;
    for (const MCPBServerType type : MCPBServerType::allCases()) {
        raw.emplace_back(type.rawValue());
        labels.emplace_back(type.label());
        // Each raw value must lead back to its own case, so no two cases can share one.
        EXPECT_EQ(MCPBServerType::fromRawValue(type.rawValue()), type);
    }
    EXPECT_EQ(raw, (std::vector<std::string> { "node", "python", "binary", "uv" }));
    EXPECT_EQ(labels,
        (std::vector<std::string> { "Node.js", "Python (bundled packages)", "Binary (compiled program)", "Python with uv" }));
    // Matching is exact: a capital letter or an empty string gives nullopt, not a default.
    EXPECT_EQ(MCPBServerType::fromRawValue("Node"), std::nullopt);
    EXPECT_EQ(MCPBServerType::fromRawValue(""), std::nullopt);

    raw.clear();
    labels.clear();
    for (const MCPBSettingType type : MCPBSettingType::allCases()) {
        raw.emplace_back(type.rawValue());
        labels.emplace_back(type.label());
        EXPECT_EQ(MCPBSettingType::fromRawValue(type.rawValue()), type);
    }
    EXPECT_EQ(raw, (std::vector<std::string> { "string", "number", "boolean", "directory", "file" }));
    EXPECT_EQ(labels, (std::vector<std::string> { "Text", "Number", "On/off", "Folder", "File" }));
    EXPECT_EQ(MCPBSettingType::fromRawValue("bool"), std::nullopt);
}

TEST(MCPBManifest, RowsAreEqualOnlyWithTheirOwnIdentity)
{
    const MCPBSetting a("port", MCPBSettingType::number, "Port", "The port");
    const MCPBSetting b("port", MCPBSettingType::number, "Port", "The port");
    // All visible fields agree, so only the identity that each row gets when it is made tells the
    // two apart.
    EXPECT_NE(a, b);
    EXPECT_NE(a.id, b.id);
    EXPECT_FALSE(a.id.isNil());
    // Copying keeps the identity, so a copy equals its source until a field changes.
    const MCPBSetting copy = a;
    EXPECT_EQ(copy, a);
    MCPBSetting bounded = a;
    // The identity is still that of a, so the bound alone makes the difference.
    bounded.min = 1.0;
    EXPECT_NE(bounded, a);
    MCPBSetting sameBound = bounded;
    sameBound.min = 1.0;
    EXPECT_EQ(sameBound, bounded);

    EXPECT_NE(MCPBEnvVar("A", "1"), MCPBEnvVar("A", "1"));
    EXPECT_NE(MCPBTool("t"), MCPBTool("t"));
}

TEST(MCPBManifest, LaunchDefaultsPerServerType)
{
    struct Case {
        MCPBServerType type;
        const char* entryPoint;
        std::string command;
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> env;
    };
    // An empty entry point still gives "${__dirname}/", and the leading blank in " src/server.py"
    // survives, so nothing is trimmed or rejected at this stage. A binary is itself the command
    // and takes no arguments. uv gets the entry point as it stands, because --directory already
    // moves to the bundle's folder.
    const Case cases[] = {
        { MCPBServerType::node, "server/index.js", "node", { "${__dirname}/server/index.js" }, {} },
        { MCPBServerType::node, "", "node", { "${__dirname}/" }, {} },
        { MCPBServerType::python, "server/main.py", "python3", { "${__dirname}/server/main.py" },
            { { "PYTHONPATH", "${__dirname}/server/lib" } } },
        { MCPBServerType::binary, "bin/server", "${__dirname}/bin/server", {}, {} },
        { MCPBServerType::uv, " src/server.py", "uv", { "run", "--directory", "${__dirname}", " src/server.py" }, {} },
    };
    for (const Case& c : cases) {
        const MCPBServerType::Launch launch = c.type.defaults(c.entryPoint);
        EXPECT_EQ(launch.command, c.command) << c.type.rawValue();
        EXPECT_EQ(launch.args, c.args) << c.type.rawValue();
        // The rows are turned into pairs of name and value first, since two rows made separately
        // are never equal.
        std::vector<std::pair<std::string, std::string>> env;
        for (const MCPBEnvVar& row : launch.env)
            env.emplace_back(row.name, row.value);
        EXPECT_EQ(env, c.env) << c.type.rawValue();
    }
}

TEST(MCPBManifest, SettingReferences)
{
    EXPECT_EQ(MCPBSetting("api_key", MCPBSettingType::string, "", "").reference(), "${user_config.api_key}");
    // A setting without a key still gives a well-formed reference with nothing after the dot.
    EXPECT_EQ(MCPBSetting().reference(), "${user_config.}");
}

TEST(MCPBManifest, SecretLookingNames)
{
    // A telling part anywhere in the name is enough, in capitals or not. Harmless names are
    // therefore caught as well: MONKEY_COUNT contains KEY, AUTHOR contains AUTH and PASSPORT_ID
    // contains PASS.
    for (const char* name : { "api_key", "Api-Key", "APIKEY", "GITHUB_TOKEN", "client_secret", "db_password", "PASSWD",
             "MONKEY_COUNT", "AUTHOR", "PASSPORT_ID", "aws_credentials" })
        EXPECT_TRUE(MCPB::looksSecret(name)) << name;
    // A misspelling such as "tokn" doesn't count, nor does an empty name.
    for (const char* name : { "USER", "", "PORT", "HOST_NAME", "tokn" })
        EXPECT_FALSE(MCPB::looksSecret(name)) << name;
}

}  // namespace
}  // namespace vellumbry
