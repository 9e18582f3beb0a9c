// Bundles of real server layouts run once installed: each test folder is packed, the bundle is
// unpacked as an installer unpacks it (the official bundle tool's unpack, pinned under
// tests/peers/mcpb, or unzip), and its server is started from the unpacked folder with the
// manifest's command and spoken to over MCP.

#include "bundle/BundlePacker.h"
#include "bundle/ManifestChecks.h"

#include "FolderBuilder.h"
#include "PeerCommand.h"
#include "ZipListing.h"
#include "mcp/MCPClient.h"
#include "mcp/MCPContent.h"
#include "support/ProgramPath.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "transport/HTTPClient.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <unistd.h>

namespace vellumbry {
namespace {

using testing::putFile;
using testing::readWholeFile;

const std::filesystem::path mcpbTool = std::filesystem::path(VELLUMBRY_PEERS) / "mcpb/node_modules/.bin/mcpb";

bool haveMCPBTool()
{
    // The tool is a script that node runs, so an executable file alone is not enough.
    return ::access(mcpbTool.c_str(), X_OK) == 0 && testing::hasProgram("node");
}

// A server of the newest MCP revision over stdio, in plain Node.js: one tool, "hello", whose
// text `helloBody` computes (the body of a function).
std::string nodeServer(const std::string& setup, const std::string& helloBody)
{
    // Both arguments are pasted in as source text. The setup runs once at start, before the first
    // message is read, and must not declare readline, hello or send itself, as a second
    // declaration would be a syntax error. The body runs anew for each tools/call. Messages
    // without an id are notifications and get no answer.
    return setup + R"(
const readline = require('node:readline');
function hello() { )" + helloBody + R"( }
const send = message => process.stdout.write(JSON.stringify(message) + '\n');
readline.createInterface({ input: process.stdin }).on('line', line => {
    const message = JSON.parse(line);
    if (message.id === undefined) return;
    const answer = result => send({ jsonrpc: '2.0', id: message.id, result });
    if (message.method === 'server/discover')
        return answer({ supportedVersions: ['2026-07-28'], capabilities: { tools: {} } });
    if (message.method === 'tools/list')
        return answer({ tools: [{ name: 'hello', inputSchema: { type: 'object' } }] });
    if (message.method === 'tools/call')
        return answer({ content: [{ type: 'text', text: hello() }] });
    send({ jsonrpc: '2.0', id: message.id, error: { code: -32601, message: 'Method not found' } });
});
)";
}

// The same server in Python.
std::string pythonServer(const std::string& setup, const std::string& helloExpression)
{
    // Unlike the Node.js body, the last argument must be a single expression, because it lands
    // inside a dictionary literal. The setup has to start at the left margin. Output to a pipe is
    // buffered, so without the flush the client would wait for a reply that is still in the
    // server's memory.
    return setup + R"(
import json, sys
for line in sys.stdin:
    if not line.strip():
        continue
    message = json.loads(line)
    if 'id' not in message:
        continue
    method = message.get('method')
    if method == 'server/discover':
        reply = {'result': {'supportedVersions': ['2026-07-28'], 'capabilities': {'tools': {}}}}
    elif method == 'tools/list':
        reply = {'result': {'tools': [{'name': 'hello', 'inputSchema': {'type': 'object'}}]}}
    elif method == 'tools/call':
        reply = {'result': {'content': [{'type': 'text', 'text': )" + helloExpression + R"(}]}}
    else:
        reply = {'error': {'code': -32601, 'message': 'Method not found'}}
    reply.update(jsonrpc='2.0', id=message['id'])
    sys.stdout.write(json.dumps(reply) + '\n')
    sys.stdout.flush()
)";
}

MCPBManifest form(MCPBServerType type, const std::string& entryPoint)
{
    MCPBManifest manifest;
    manifest.name = "installed";
    manifest.description = "A test server";
    manifest.authorName = "Ann";
    manifest.serverType = type;
    manifest.entryPoint = entryPoint;
    // The launch command, arguments and environment come from the server type's own defaults, so
    // the tests run what a manifest gets when nobody edits them.
    const MCPBServerType::Launch launch = type.defaults(entryPoint);
    manifest.command = launch.command;
    manifest.args = launch.args;
    manifest.env = launch.env;
    return manifest;
}

std::filesystem::path packed(const MCPBManifest& manifest, const std::filesystem::path& folder,
    const std::filesystem::path& out)
{
    // Callers pass a folder other than the one being packed, so the bundle can't become part of
    // its own contents.
    const auto bundle = out / "server.mcpb";
    MCPBPacker::pack(manifest, folder, std::nullopt, bundle);
    return bundle;
}

// Unpacks as the bundle tool does, or with unzip where the tool is missing (or `withUnzip`).
std::filesystem::path unpacked(const std::filesystem::path& bundle, const std::filesystem::path& out,
    bool withUnzip = false)
{
    // The name is fixed, so one output folder serves one unpacking. A second one would meet the
    // files of the first, and unzip asks before it overwrites.
    const auto folder = out / "installed";
    const auto result = withUnzip || !haveMCPBTool()
        ? testing::runCommand({ "unzip", "-q", bundle.string(), "-d", folder.string() })
        : testing::runCommand({ mcpbTool.string(), "unpack", bundle.string(), folder.string() });
    // Stopping here keeps the unpacker's own output in the failure, which would otherwise show up
    // later as an unreadable manifest.
    if (result.exitCode != 0)
        throw std::runtime_error("unpacking failed: " + result.output);
    return folder;
}

std::string replacedDirname(std::string text, const std::filesystem::path& folder)
{
    constexpr std::string_view dirname = "${__dirname}";
    // Replaces each occurrence: with the folder /tmp/a, "${__dirname}/server/index.js" becomes
    // "/tmp/a/server/index.js". Text without the placeholder comes back unchanged.
    for (std::size_t at = text.find(dirname); at != std::string::npos; at = text.find(dirname, at))
        text.replace(at, dirname.size(), folder.string());
    return text;
}

// Starts the server of an unpacked bundle the way its manifest says and calls its tool.
std::string helloFromInstalled(const std::filesystem::path& folder)
{
    // The manifest is read from the unpacked folder, not taken from the test's own object, so the
    // run depends on what really went through the bundle.
    const std::optional<MCPBManifest> manifest = MCPBManifest::parse(readWholeFile(folder / "manifest.json"));
    if (!manifest)
        throw std::runtime_error("the unpacked manifest.json does not parse");
    MCPConnection connection;
    connection.transport = MCPTransport::stdio;
    // The command is looked up as written, without replacing ${__dirname}, so this helper suits
    // server types whose command is a plain program name, such as node or python3.
    const auto program = testing::programOnPath(manifest->command);
    if (!program)
        throw std::runtime_error(manifest->command + " is not on PATH");
    connection.executable = *program;
    for (const std::string& argument : manifest->args)
        connection.arguments.push_back(replacedDirname(argument, folder));
    connection.environment["PATH"] = "/usr/local/bin:/usr/bin:/bin";
    // getenv gives null when HOME is unset, and a string must not be built from null.
    if (const char* home = std::getenv("HOME"))
        connection.environment["HOME"] = home;
    // These rows are set after PATH and HOME, so a manifest row of the same name wins. For Python
    // servers this is where PYTHONPATH becomes the unpacked server/lib, without which the vendored
    // packages would not be found.
    for (const MCPBEnvVar& row : manifest->env)
        connection.environment[row.name] = replacedDirname(row.value, folder);
    connection.directory = folder;

    // The mutex, the text and the HTTP client are declared outside the try block so that they
    // outlive the MCP client, whose log callback refers to the first two.
    std::mutex mutex;  // guards errors
    std::string errors;
    HTTPClient http;
    try {
        const auto client = MCPClient::connect(connection, http, [&](const MCPLogEntry& entry) {
            // Only what the server writes to standard error is kept. It is often the one place
            // that names the cause, such as a module that could not be loaded.
            if (entry.direction == MCPLogEntry::Direction::standardError) {
                const std::lock_guard lock(mutex);
                errors += entry.text + "\n";
            }
        }, 10);
        std::string text;
        for (const MCPContent& block : client->callTool("hello", Tree::object({})).content) {
            // Blocks of other kinds are passed over, and several text blocks are joined with
            // nothing between them.
            if (const auto* part = std::get_if<MCPContent::Text>(&block.value))
                text += part->text;
        }
        client->disconnect();
        return text;
    } catch (const std::exception& error) {
        // The client was already destroyed when the exception left the try block. The lock is
        // still taken, so that each access to the collected text follows the same rule.
        const std::lock_guard lock(mutex);
        throw std::runtime_error(std::string(error.what()) + "\nThe server said:\n" + errors);
    }
}

std::vector<std::string> entryNames(const std::filesystem::path& bundle)
{
    // A vector in the order of the listing, not a set, so that callers can check the order of
    // entries and notice a name that occurs twice.
    std::vector<std::string> names;
    for (const auto& entry : testing::listZip(readWholeFile(bundle), false).entries)
        names.push_back(entry.name);
    return names;
}

class InstalledBundle : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running. unzip is required even where the
        // bundle tool is present, because the test with many files calls it directly.
        if (!testing::hasProgram("node") || !testing::hasProgram("unzip"))
            GTEST_SKIP() << "node and unzip are needed";
    }

    // The folder to be packed and the folder for results are separate, so bundles and unpacked
    // copies never turn up among the packed files. The second one also serves as a place outside
    // the first for a link to lead to.
    testing::TempDir server_;
    testing::TempDir out_;
};

// A pnpm layout: the packages live under node_modules/.pnpm, reached through relative links
// (with shamefully-hoist, every package has one at the top). A link out of the folder (a tool
// of the machine) stays out and the checks say so; the server runs without it.
TEST_F(InstalledBundle, APnpmFolderRunsOnceUnpacked)
{
    const auto root = server_.path();
    // The target is stored as given, so a relative one counts from the folder that holds the link,
    // not from the root.
    const auto link = [&](const std::string& target, const std::string& relative) {
        std::filesystem::create_directories((root / relative).parent_path());
        std::filesystem::create_symlink(target, root / relative);
    };
    putFile(root, "server/index.js", nodeServer("const greet = require('greeting');", "return greet('bundle');"));
    putFile(root, "node_modules/.pnpm/greeting@1.0.0/node_modules/greeting/index.js",
        "const shout = require('shout');\nmodule.exports = name => shout('hello, ' + name);\n");
    putFile(root, "node_modules/.pnpm/greeting@1.0.0/node_modules/greeting/package.json", R"({"name":"greeting"})");
    putFile(root, "node_modules/.pnpm/shout@2.0.0/node_modules/shout/index.js",
        "module.exports = text => text.toUpperCase() + '!';\n");
    // Node.js resolves a module from its real path, so in the source folder greeting finds shout
    // through this sibling link.
    link("../../shout@2.0.0/node_modules/shout", "node_modules/.pnpm/greeting@1.0.0/node_modules/shout");
    link(".pnpm/greeting@1.0.0/node_modules/greeting", "node_modules/greeting");
    // This link matters once the bundle is unpacked. There node_modules/greeting is a real folder,
    // so its require('shout') looks upwards from that place and finds node_modules/shout. Without
    // a copy at the top the server would fail to start.
    link(".pnpm/shout@2.0.0/node_modules/shout", "node_modules/shout");
    link("../greeting/index.js", "node_modules/.bin/greeting");
    // The target is an existing folder, so the link is left out because of where it leads and not
    // because it is broken.
    link(out_.path().string(), "node_modules/.bin/machine-tool");

    // The walk and the checks see the link that leads out.
    const MCPBManifest manifest = form(MCPBServerType::node, "server/index.js");
    const MCPBContents contents = MCPBPacker::contents(root, manifest.serverType);
    EXPECT_EQ(contents.skippedLinks, std::vector<std::string> { "node_modules/.bin/machine-tool" });
    const auto issues = manifest.validate(root, std::nullopt, contents);
    // The link must show up as a warning that quotes its path. Other issues may be in the list
    // without failing the test.
    EXPECT_TRUE(std::any_of(issues.begin(), issues.end(), [](const MCPBIssue& issue) {
        return issue.level == MCPBIssue::Level::warning
            && issue.message.find("“node_modules/.bin/machine-tool”") != std::string::npos;
    }));

    const auto bundle = packed(manifest, root, out_.path());
    const std::vector<std::string> names = entryNames(bundle);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size()) << "an entry twice";
    // What a link leads to is stored under the link's own path, so the code of shout appears three
    // times: twice below .pnpm and once at the top. The list also fixes the order, with
    // manifest.json first, and has no machine-tool.
    EXPECT_EQ(names,
        (std::vector<std::string> {
            "manifest.json",
            "node_modules/.bin/greeting",
            "node_modules/.pnpm/greeting@1.0.0/node_modules/greeting/index.js",
            "node_modules/.pnpm/greeting@1.0.0/node_modules/greeting/package.json",
            "node_modules/.pnpm/greeting@1.0.0/node_modules/shout/index.js",
            "node_modules/.pnpm/shout@2.0.0/node_modules/shout/index.js",
            "node_modules/greeting/index.js",
            "node_modules/greeting/package.json",
            "node_modules/shout/index.js",
            "server/index.js",
        }));
    // greet('bundle') passes 'hello, bundle' on to shout, which puts it in capitals and adds the
    // exclamation mark, so the answer proves that both packages were loaded.
    EXPECT_EQ(helloFromInstalled(unpacked(bundle, out_.path())), "HELLO, BUNDLE!");
}

// A Python server with its packages vendored in server/lib: certifi's bundle of certificate
// authorities, which HTTPS clients load at start, goes in; another package's private key stays
// out.
TEST_F(InstalledBundle, AVendoredCertificateBundleGoesInAndAPrivateKeyStaysOut)
{
    if (!testing::hasProgram("python3"))
        GTEST_SKIP() << "python3 is needed";
    const testing::TestIdentity authority({ .commonName = "Vellumbry Test Authority", .isAuthority = true });
    const testing::TestIdentity client({ .commonName = "Vellumbry Test Client" }, authority);
    const auto root = server_.path();
    putFile(root, "server/lib/certifi/__init__.py",
        "import os\n\ndef where():\n    return os.path.join(os.path.dirname(__file__), 'cacert.pem')\n");
    putFile(root, "server/lib/certifi/cacert.pem", authority.certificatePEM());
    // Certificate and key share one file. As cacert.pem has the same extension and goes in, the
    // ending .pem alone can't be what decides.
    putFile(root, "server/lib/mtls/client.pem", client.certificatePEM() + client.keyPEM());
    // The authorities are loaded in the setup, so a missing or damaged cacert.pem stops the server
    // before it answers anything. In Python's form of a certificate, subject is a tuple of name
    // parts, each a tuple of pairs: [0][0][1] is the value of the first pair, here the common
    // name.
    putFile(root, "server/main.py",
        pythonServer("import ssl, certifi\n"
                     "# What HTTPS clients (httpx, requests) do first: load certifi's authorities.\n"
                     "authorities = ssl.create_default_context(cafile=certifi.where()).get_ca_certs()\n",
            "'authority: ' + authorities[0]['subject'][0][0][1]"));

    const MCPBManifest manifest = form(MCPBServerType::python, "server/main.py");
    // Each skipped entry is the relative path followed by the reason, and the whole list is
    // compared, so nothing else may be left out.
    EXPECT_EQ(MCPBPacker::contents(root, manifest.serverType).skipped,
        std::vector<std::string> { "server/lib/mtls/client.pem: a private key" });
    const auto bundle = packed(manifest, root, out_.path());
    EXPECT_EQ(entryNames(bundle),
        (std::vector<std::string> {
            "manifest.json", "server/lib/certifi/__init__.py", "server/lib/certifi/cacert.pem", "server/main.py" }));
    const auto installed = unpacked(bundle, out_.path());
    // The authorities must come through byte for byte, not merely be present.
    EXPECT_EQ(readWholeFile(installed / "server/lib/certifi/cacert.pem"), authority.certificatePEM());
    EXPECT_EQ(helloFromInstalled(installed), "authority: Vellumbry Test Authority");
}

// .mcpbignore by gitignore's rules: an anchored pattern, negation and "**". The official packer
// keeps the same files from the same folder, and the server finds what it needs once installed.
TEST_F(InstalledBundle, MCPBIgnoreKeepsWhatTheOfficialPackerKeeps)
{
    const auto root = server_.path();
    putFile(root, ".mcpbignore",
        "# build output at the top only\n"
        "/build\n"
        "*.log\n"
        "!keep.log\n"
        "**/*.tmp\n"
        "docs/\n"
        "test/**\n"
        "!test/fixture.json\n"
        "*.BAK\n");
    // The answer needs three files that a careless reading of the patterns would drop: the helper
    // below src/build, keep.log and the fixture. If one is missing, the server fails instead of
    // answering.
    putFile(root, "server/index.js",
        nodeServer("const fs = require('node:fs'), path = require('node:path');\n"
                   "const helper = require('../src/build/helper.js');\n"
                   "const root = path.join(__dirname, '..');\n",
            "return helper() + ' ' + fs.readFileSync(path.join(root, 'keep.log'), 'utf8').trim() + ' '"
            " + JSON.parse(fs.readFileSync(path.join(root, 'test/fixture.json'), 'utf8')).word;"));
    putFile(root, "src/build/helper.js", "module.exports = () => 'helper';\n");
    putFile(root, "build/out.js", "old build");
    putFile(root, "keep.log", "kept");
    putFile(root, "server/debug.log", "noise");
    putFile(root, "x.tmp");
    putFile(root, "src/deep/y.tmp");
    putFile(root, "docs/guide.md");
    putFile(root, "src/docs", "a file named docs");
    putFile(root, "test/unit.js");
    putFile(root, "test/fixture.json", R"({"word": "fixture"})");
    putFile(root, "notes.bak");
    putFile(root, "README.md", "read me");

    const MCPBManifest manifest = form(MCPBServerType::node, "server/index.js");
    const auto bundle = packed(manifest, root, out_.path());
    // After the manifest the names follow byte order, in which capitals come first, so README.md
    // stands before keep.log. The .mcpbignore file itself isn't packed.
    const std::vector<std::string> expected {
        "manifest.json",
        "README.md",
        "keep.log",
        "server/index.js",
        "src/build/helper.js",
        "src/docs",
        "test/fixture.json",
    };
    EXPECT_EQ(entryNames(bundle), expected);

    if (haveMCPBTool()) {
        // The official packer on the same folder (it wants the manifest in the folder).
        testing::TempDir official;
        // Works on a copy, so that the manifest can be added without touching the folder under
        // test.
        std::filesystem::copy(root, official / "server", std::filesystem::copy_options::recursive);
        putFile(official.path(), "server/manifest.json", manifest.manifestJSON());
        const auto officialBundle = official / "official.mcpb";
        const auto pack = testing::runCommand(
            { mcpbTool.string(), "pack", (official / "server").string(), officialBundle.string() });
        // An assertion that ends the test, as there may be no bundle to list after a failed run.
        ASSERT_EQ(pack.exitCode, 0) << pack.output;
        std::vector<std::string> names = entryNames(officialBundle);
        // Only the choice of files is compared, not the order, which each packer may pick for
        // itself.
        std::sort(names.begin(), names.end());
        std::vector<std::string> ours = expected;
        std::sort(ours.begin(), ours.end());
        EXPECT_EQ(names, ours);
    }
    EXPECT_EQ(helloFromInstalled(unpacked(bundle, out_.path())), "helper kept fixture");
}

// More files than the classic ZIP format counts: ZIP64 records, checked by unzip -t, and the
// server finds every file once installed.
TEST_F(InstalledBundle, SeventyThousandFilesPackAndRun)
{
    // The classic end record counts entries in 16 bits, so it stops at 65,535, and 70,000 lies
    // clearly above that.
    constexpr int count = 70'000;
    const auto root = server_.path();
    // In folders of a thousand, as packages spread their files. The count is what matters, so
    // all but the first of each folder are empty.
    for (int folder = 0; folder < count / 1000; ++folder)
        std::filesystem::create_directories(root / "data" / std::to_string(folder));
    for (int index = 0; index < count; ++index) {
        // File 1234 becomes data/1/1234, so folder 0 holds 0 to 999 and the last one, 69, holds
        // 69000 to 69999.
        const std::string path = (root / "data" / std::to_string(index / 1000) / std::to_string(index)).string();
        // Each descriptor is closed before the next file is opened, since a process may hold far
        // fewer than 70,000 at once.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << path;
        if (index % 1000 == 0) {
            // The first file of each folder holds its own path, so 70 entries have contents and
            // the rest are empty.
            ASSERT_EQ(::write(fd, path.data(), path.size()), static_cast<ssize_t>(path.size()));
        }
        ::close(fd);
    }
    // Adds up the number of names in each folder below data. reduce hands the running sum and the
    // folder name to count and starts from 0, so 70 folders of 1000 give "70000".
    putFile(root, "server/index.js",
        nodeServer("const fs = require('node:fs'), path = require('node:path');",
            "const data = path.join(__dirname, '../data');\n"
            "    const count = (n, folder) => n + fs.readdirSync(path.join(data, folder)).length;\n"
            "    return String(fs.readdirSync(data).reduce(count, 0));"));

    const MCPBPackResult result
        = MCPBPacker::pack(form(MCPBServerType::node, "server/index.js"), root, std::nullopt, out_ / "server.mcpb");
    // The two extra files are manifest.json and server/index.js.
    EXPECT_EQ(result.files, count + 2);
    // With -t unzip reads each entry and checks its checksum without writing anything to disk.
    const auto test = testing::runCommand({ "unzip", "-tq", (out_ / "server.mcpb").string() });
    EXPECT_EQ(test.exitCode, 0) << test.output;
    const auto listing = testing::listZip(readWholeFile(out_ / "server.mcpb"), false);
    // Makes sure the ZIP64 end record was really written, which a tolerant reader might not insist
    // on.
    EXPECT_TRUE(listing.zip64End);
    EXPECT_EQ(listing.entries.size(), std::size_t { count + 2 });
    // unzip, which unpacks this many files faster than the bundle tool.
    EXPECT_EQ(helloFromInstalled(unpacked(out_ / "server.mcpb", out_.path(), true)), std::to_string(count));
}

}  // namespace
}  // namespace vellumbry
