// The collection files we write are run by Bruno's own command-line runner against a local
// server: every request must run and every assertion and test must pass.
#include "storage/CollectionFiles.h"

#include "base/AtomicFile.h"
#include "support/LocalHTTPServer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. Passing it to posix_spawn gives the runner the
// same environment as the test.
extern char** environ;

namespace vellumbry {
namespace {

namespace fs = std::filesystem;
using testing::LocalHTTPServer;

const fs::path bru = fs::path(VELLUMBRY_PEERS) / "bruno-cli" / "node_modules" / ".bin" / "bru";

// Runs a program in a folder with its output in a file; returns its exit status.
int run(const std::vector<std::string>& arguments, const fs::path& folder, const fs::path& output)
{
    // The actions run in the child in the order they are added: change folder, open the output,
    // then copy the descriptor. The test process keeps its own working folder.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // This must follow the open, so that standard error goes to the same file as standard output;
    // before it, the descriptor would still be the test's own output.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The pointers lead into the strings of the arguments parameter, which outlive the spawn.
    // posix_spawn takes char* without const, hence the cast, and needs the null entry as the end
    // of the list.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    // The first argument is used as a path with no search through PATH. Failure comes back as a
    // nonzero return value, not through errno.
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal has no exit status, so it counts as -1 and cannot pass for
    // success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

LocalHTTPServer::Response json(int status, std::string body)
{
    return { status, { { "Content-Type", "application/json" } }, std::move(body) };
}

// The header check comes first, so a collection header that is not sent with a request turns that
// request into a 400 on any route. The other replies carry just what the assertions in
// collectionFor read.
LocalHTTPServer::Response answer(const LocalHTTPServer::Request& request)
{
    const std::string& target = request.target;
    if (request.header("X-Client") != "vellumbry")
        return json(400, R"({"error": "collection header missing"})");
    if (request.method == "GET" && target == "/users/42?verbose=true")
        return json(200, R"({"id": 42, "name": "Ada"})");
    if (request.method == "POST" && target == "/users") {
        // Both the token variable must be resolved and the JSON body must arrive, otherwise the
        // 201 assertion sees a 401.
        if (request.header("Authorization") != "Bearer secret-token" || request.body.find("\"Ada\"") == std::string::npos)
            return json(401, R"({"error": "no"})");
        return json(201, R"({"id": 43, "name": "Ada"})");
    }
    // The raw form body is returned as a JSON string, so the assertion on res.body.body can
    // compare it with "grant=code".
    if (request.method == "POST" && target == "/form")
        return json(200, "{\"body\": " + Tree::quotedJSON(request.body) + "}");
    if (request.method == "PUT" && target == "/notes/1")
        return { 200, { { "Content-Type", "text/plain" } }, request.body };
    if (request.method == "DELETE" && target == "/users/42")
        return { 204, {}, {} };
    return json(404, R"({"error": "unknown"})");
}

// The counts in the test below follow from this collection: five requests, six assertions (two on
// "Get user", one on each other request) and two scripted tests. Change them together. The ids
// stay empty, since the files do not exist yet.
APICollection collectionFor(const std::string& baseURL)
{
    APICollection collection("Peer Check");
    collection.defaults.headers = { KeyValue("X-Client", "vellumbry") };

    APIRequest get("", "Get user", RequestKind::http, "GET", "{{baseUrl}}/users/:id?verbose=true");
    // The path parameter takes its value from the folder variable userId, so ":id" becomes 42 and
    // the server sees /users/42?verbose=true.
    get.params = { Param("verbose", "true"), Param("id", "{{userId}}", Param::Kind::path) };
    get.assertions = { Assertion("res.status", "eq", "200"), Assertion("res.body.name", "eq", "Ada") };
    get.scripts.tests = "test(\"names the user\", function () {\n  expect(res.getBody().id).to.equal(42);\n});";

    APIRequest create("", "Create user", RequestKind::http, "POST", "{{baseUrl}}/users");
    create.body = Body::json("{\n  \"name\": \"Ada\"\n}");
    create.auth = Auth::bearer("{{token}}");
    create.assertions = { Assertion("res.status", "eq", "201") };

    APIRequest form("", "Send form", RequestKind::http, "POST", "{{baseUrl}}/form");
    form.body.mode = Body::Mode::formURLEncoded;
    // One row has a description and one is disabled; neither the description nor the disabled row
    // may reach the server.
    form.body.form = { KeyValue("grant", "code", true, "why it is sent"), KeyValue("skip", "me", false) };
    form.assertions = { Assertion("res.body.body", "eq", "grant=code") };

    APIRequest text("", "Put note", RequestKind::http, "PUT", "{{baseUrl}}/notes/1");
    text.body.mode = Body::Mode::text;
    text.body.raw = "plain words";
    text.assertions = { Assertion("res.status", "eq", "200") };
    text.scripts.tests = "test(\"echoes the note\", function () {\n  expect(res.getBody()).to.equal(\"plain words\");\n});";

    APIRequest remove("", "Delete user", RequestKind::http, "DELETE", "{{baseUrl}}/users/{{userId}}");
    remove.assertions = { Assertion("res.status", "eq", "204") };

    APIFolder users("", "Users", { CollectionItem(get), CollectionItem(create) });
    users.defaults.variables = { Variable("userId", "42") };
    // "Delete user" is outside the Users folder and cannot use that folder's variable, so this
    // folder defines userId again.
    APIFolder admin("", "Admin", { CollectionItem(remove) });
    admin.defaults.variables = { Variable("userId", "42") };
    collection.items = { CollectionItem(users), CollectionItem(form), CollectionItem(text), CollectionItem(admin) };

    // The server's address is known only at run time, so it goes in through the environment.
    // Unquoted, a YAML value that begins with "#" would be read as a comment, so the colour must
    // survive being written.
    collection.environments = { APIEnvironment(
        "", "Local", "#2e7d32", { Variable("baseUrl", baseURL), Variable("token", "secret-token") }) };
    return collection;
}

TEST(BrunoCLIPeer, RunsEveryRequestOfAWrittenCollection)
{
    if (!fs::exists(bru))
        GTEST_SKIP() << "the bru peer is not installed (scripts/setup.sh installs it)";
    const LocalHTTPServer server(answer);
    const testing::TempDir folder;
    const fs::path collectionFolder = folder / "collection";
    CollectionFiles::save(collectionFor(server.url("")), collectionFolder);

    const fs::path report = folder / "out.json";
    // The runner's default sandbox loads its script engine asynchronously and, on a busy machine,
    // can reach the first request's assertions before it is ready; the Node sandbox has no such race.
    const int status = run({ bru.string(), "run", "--env", "Local", "--sandbox", "developer", "--reporter-json", report.string() },
        collectionFolder, folder / "bru.log");
    const std::string log = readTextFile(folder / "bru.log").value_or("");
    ASSERT_EQ(status, 0) << log;

    // A missing report is parsed as null. It then has no summary, and the assertion below fails
    // with the runner's log in its message.
    const Tree results = Tree::parseJSON(readTextFile(report).value_or("null"));
    // Accepts a report that is a list of iterations as well as a single object. The pointers lead
    // into results, which has to outlive them.
    const Tree* iteration = results.arrayValue() && !results.arrayValue()->empty() ? &results.arrayValue()->front() : &results;
    const Tree* summary = (*iteration)["summary"];
    ASSERT_TRUE(summary) << log;
    // A missing or non-integer count becomes -1, which matches none of the expected numbers.
    const auto count = [&](std::string_view key) { return (*summary)[key] ? (*summary)[key]->intValue().value_or(-1) : -1; };
    EXPECT_EQ(count("totalRequests"), 5) << log;
    EXPECT_EQ(count("passedRequests"), 5) << log;
    EXPECT_EQ(count("totalAssertions"), 6) << log;
    EXPECT_EQ(count("passedAssertions"), 6) << log;
    EXPECT_EQ(count("totalTests"), 2) << log;
    EXPECT_EQ(count("passedTests"), 2) << log;
}

// The .bru collection with what a conversion must carry (a picture sent as a body, a module a
// script requires, typed and described variables, post-response variables, OAuth2 settings),
// pointed at the server.
void copyBruCollection(const fs::path& folder, const std::string& baseURL)
{
    // The fixture is copied first, then its Local environment is replaced with one that holds the
    // server's address and a variable marked as a number.
    fs::copy(fs::path(VELLUMBRY_FIXTURES) / "collections" / "bru-conversion", folder, fs::copy_options::recursive);
    writeFileAtomically(
        folder / "environments" / "Local.bru", "vars {\n  baseUrl: " + baseURL + "\n  @number\n  limit: 5\n}\n");
}

LocalHTTPServer::Response answerBru(const LocalHTTPServer::Request& request)
{
    const std::string& target = request.target;
    // The token request is exempt from the header check; the other routes need the collection's
    // header.
    if (request.header("X-Client") != "vellumbry" && target != "/token")
        return json(400, R"({"error": "collection header missing"})");
    if (request.method == "GET" && target == "/users/42?verbose=true")
        return request.header("X-Greeting") == "hi Ada" ? json(200, R"({"id": 42, "name": "Ada"})")
                                                         : json(400, R"({"error": "no greeting"})");
    if (request.method == "POST" && target == "/pictures") {
        // The length is given because the bytes include zeros: built from the bare literal, the
        // string would end at the first one, after 8 of the 16 bytes.
        const bool logo = request.body == std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
        return json(logo && request.header("Content-Type") == "image/png" ? 201 : 400, "{}");
    }
    if (request.method == "POST" && target == "/token") {
        const bool client = request.body.find("client_id=app") != std::string::npos
            && request.body.find("client_secret=not-a-real-secret") != std::string::npos;
        return client ? json(200, R"({"access_token": "tok-1", "token_type": "Bearer", "expires_in": 3600})")
                      : json(401, R"({"error": "invalid_client"})");
    }
    // Succeeds only with the token handed out by /token, so a pass shows that the OAuth2 settings
    // were read and used.
    if (request.method == "GET" && target == "/secure")
        return json(request.header("Authorization") == "Bearer tok-1" ? 200 : 401, "{}");
    return json(404, R"({"error": "unknown"})");
}

// Bruno's runner over a folder: its exit status, and its summary's counts in this order: requests
// run and passed, assertions run and passed, tests run and passed.
std::pair<int, std::vector<std::int64_t>> runBruno(const fs::path& collection, const fs::path& scratch)
{
    const fs::path report = scratch / "out.json";
    // Both runs use the same scratch folder. Without this, a second run that wrote no report would
    // be judged by the first one's counts.
    fs::remove(report);
    // The runner's default sandbox loads its script engine asynchronously and, on a busy machine,
    // can reach the first request's assertions before it is ready; the Node sandbox has no such race.
    const int status = run({ bru.string(), "run", "--env", "Local", "--sandbox", "developer", "--reporter-json",
                               report.string() },
        collection, scratch / "bru.log");
    const Tree results = Tree::parseJSON(readTextFile(report).value_or("null"));
    const Tree* iteration
        = results.arrayValue() && !results.arrayValue()->empty() ? &results.arrayValue()->front() : &results;
    const Tree* summary = (*iteration)["summary"];
    std::vector<std::int64_t> counts;
    // The order of the keys is the order of the numbers in everythingPassed. Without a summary all
    // six become -1.
    for (const char* key : { "totalRequests", "passedRequests", "totalAssertions", "passedAssertions", "totalTests",
             "passedTests" })
        counts.push_back(summary && (*summary)[key] ? (*summary)[key]->intValue().value_or(-1) : -1);
    return { status, counts };
}

TEST(BrunoCLIPeer, RunsAConvertedBruCollectionAsItRanTheOriginal)
{
    if (!fs::exists(bru))
        GTEST_SKIP() << "the bru peer is not installed (scripts/setup.sh installs it)";
    const LocalHTTPServer server(answerBru);
    const testing::TempDir folder;
    copyBruCollection(folder / "bru", server.url(""));
    const APICollection original = CollectionFiles::load(folder / "bru");
    // The copy on the next line brings the module and the picture, which are not collection files
    // but which the converted requests still need in order to run.
    CollectionFiles::save(original, folder / "yaml");
    CollectionFiles::copyOtherFiles(original, folder / "bru", folder / "yaml");

    const std::vector<std::int64_t> everythingPassed { 3, 3, 3, 3, 2, 2 };
    const auto [bruStatus, bruCounts] = runBruno(folder / "bru", folder.path());
    // The log is read here, before the second run truncates bru.log.
    EXPECT_EQ(bruCounts, everythingPassed) << readTextFile(folder / "bru.log").value_or("");
    const auto [yamlStatus, yamlCounts] = runBruno(folder / "yaml", folder.path());
    EXPECT_EQ(yamlStatus, 0) << readTextFile(folder / "bru.log").value_or("");
    EXPECT_EQ(yamlCounts, everythingPassed) << readTextFile(folder / "bru.log").value_or("");
}

}  // namespace
}  // namespace vellumbry
