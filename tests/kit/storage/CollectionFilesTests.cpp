/*
 * Checks how collections are loaded from disk and saved back, and the file work around that:
 * renames, trash, conversion from other formats, links, and changes made by other programs. A
 * typical test fills a temporary folder, loads it, edits the model, saves, and compares the bytes
 * on disk. Snapshots hold modification times as well, and files are aged a day beforehand, so a
 * rewrite with equal bytes still shows. Tests that pass FileStamps must hand the same object to
 * the load and to the later saves, because it records what was read and a save is checked against
 * it.
 */
#include "storage/CollectionFiles.h"

#include "base/AtomicFile.h"
#include "storage/CollectionError.h"
#include "storage/OpenCollection.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <thread>

namespace vellumbry {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const fs::path fixtures = fs::path(VELLUMBRY_FIXTURES) / "collections";

// Tests that save do so on a copy, so the shared fixtures stay as they are for the next test.
void copyFixture(const std::string& name, const fs::path& to)
{
    fs::copy(fixtures / name, to, fs::copy_options::recursive);
}

void write(const fs::path& file, std::string_view text)
{
    // Makes the missing parent folders, so a test can lay out a nested tree with one call for each
    // file.
    fs::create_directories(file.parent_path());
    writeFileAtomically(file, text);
}

std::string read(const fs::path& file)
{
    // When no text comes back, the placeholder makes a comparison fail with a readable message.
    // Tests on content that is not valid UTF-8 use readFileBytes instead.
    return readTextFile(file).value_or("<missing>");
}

// Every file's bytes and modification time, to see what a save touched.
std::map<std::string, std::pair<std::string, fs::file_time_type>> snapshot(const fs::path& folder)
{
    // Keyed by the path relative to the folder. Only regular files are recorded, so an added or
    // removed empty folder does not show in a comparison.
    std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = { read(entry.path()), entry.last_write_time() };
    }
    return files;
}

// Sets every file's modification time into the past so a rewrite cannot go unnoticed.
void ageFiles(const fs::path& folder)
{
    // A full day is far more than the resolution of file times. Call this after the files are laid
    // out and before the snapshot, or the snapshot holds times that the ageing then changes.
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            fs::last_write_time(entry.path(), past);
    }
}

// Flattens the tree into lines that show both order and depth: a folder comes before its children,
// and each level adds two spaces as the recursion returns. A request two folders down, such as
// Users/Admin/Delete user.yml, thus starts with four spaces.
std::vector<std::string> ids(const std::vector<CollectionItem>& items)
{
    std::vector<std::string> result;
    for (const CollectionItem& item : items) {
        result.push_back(item.id());
        if (const APIFolder* folder = item.folder()) {
            for (std::string& inner : ids(folder->items))
                result.push_back("  " + inner);
        }
    }
    return result;
}

// Saves part by part over an existing collection, as edits in the app would, whereas
// CollectionFiles::save writes a whole collection into a new folder. Environments, folders and
// requests each go through their own save call, so an unwanted rewrite in one of them shows.
void saveEverything(const APICollection& collection, const fs::path& folder)
{
    CollectionFiles::saveCollectionFile(collection, folder);
    for (const APIEnvironment& environment : collection.environments)
        CollectionFiles::saveEnvironment(environment, folder);
    for (const APIFolder* subfolder : collection.allFolders()) {
        if (subfolder->source)  // a directory without a folder file stays without one
            CollectionFiles::saveFolder(*subfolder, folder);
    }
    for (const APIRequest* request : collection.allRequests())
        CollectionFiles::saveRequest(*request, folder);
}

TEST(CollectionFiles, OpensTheOpenCollectionFixtureInTheUsersOrder)
{
    const APICollection collection = CollectionFiles::load(fixtures / "open-collection");
    EXPECT_EQ(collection.format, CollectionFormat::openCollection);
    EXPECT_EQ(collection.name, "Fixture API");
    EXPECT_EQ(collection.version, "2.1");
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(collection.problems.empty()) << collection.problems.front();
    EXPECT_EQ(ids(collection.items),
        (std::vector<std::string> {
            "folder:Users",
            "  folder:Users/Admin",
            "    request:Users/Admin/Delete user.yml",
            "  request:Users/Get user.yml",
            "  request:Users/Create user.yml",
            "folder:Realtime",
            "  request:Realtime/GraphQL query.yml",
            "  request:Realtime/Socket.yml",
            "  request:Realtime/MCP server.yml",
            "folder:Bodies",
            "  request:Bodies/Text.yml",
            "  request:Bodies/XML.yml",
            "  request:Bodies/SPARQL.yml",
            "  request:Bodies/Form.yml",
            "  request:Bodies/Multipart.yml",
            "  request:Bodies/File.yml",
        }));
    ASSERT_EQ(collection.environments.size(), 2u);
    EXPECT_EQ(collection.environments[0].id, "Local.yml");
    EXPECT_TRUE(collection.environments[0].variables[2].secret);
    EXPECT_EQ(collection.defaults.auth, Auth::bearer("{{token}}"));

    const APIRequest* getUser = collection.request("Users/Get user.yml");
    ASSERT_TRUE(getUser);
    EXPECT_EQ(getUser->params.size(), 2u);
    EXPECT_EQ(getUser->assertions.size(), 2u);
    EXPECT_EQ(getUser->docs, "Reads one user by id.");
    // The two lists run in step with the order of the requests in the Bodies folder: Text, XML,
    // SPARQL, Form, Multipart, File. Reordering the fixture means reordering both.
    const std::vector<Body::Mode> modes { Body::Mode::text, Body::Mode::xml, Body::Mode::sparql,
        Body::Mode::formURLEncoded, Body::Mode::multipart, Body::Mode::file };
    const std::vector<Auth::Mode> auths { Auth::Mode::apikey, Auth::Mode::digest, Auth::Mode::apikey, Auth::Mode::none,
        Auth::Mode::other, Auth::Mode::inherit };
    const std::vector<const APIRequest*> bodies = APICollection::flattenRequests(collection.folder("Bodies")->items);
    // The loop indexes both lists by the number of requests found, so a wrong count has to stop
    // the test here.
    ASSERT_EQ(bodies.size(), modes.size());
    for (std::size_t index = 0; index < bodies.size(); ++index) {
        EXPECT_EQ(bodies[index]->body.mode, modes[index]) << bodies[index]->id;
        EXPECT_EQ(bodies[index]->auth.mode, auths[index]) << bodies[index]->id;
    }
}

TEST(CollectionFiles, SavingAnUnchangedCollectionRewritesNoFile)
{
    const TempDir folder;
    copyFixture("open-collection", folder / "c");
    // Ageing, snapshot, load and save must stay in this order: the snapshot has to hold the old
    // times so that a file written again with the same bytes still differs.
    ageFiles(folder / "c");
    const auto before = snapshot(folder / "c");
    saveEverything(CollectionFiles::load(folder / "c"), folder / "c");
    EXPECT_EQ(snapshot(folder / "c"), before);
}

TEST(CollectionFiles, ChangingOneFieldRewritesOnlyThatPartOfOneFile)
{
    const TempDir folder;
    copyFixture("open-collection", folder / "c");
    ageFiles(folder / "c");
    auto expected = snapshot(folder / "c");
    APICollection collection = CollectionFiles::load(folder / "c");
    // The request is edited as a copy and handed back through update; the pointer from request()
    // leads to the one in the collection.
    APIRequest request = *collection.request("Users/Get user.yml");
    request.url = "{{baseUrl}}/{{usersPath}}/:id?verbose=false";
    collection.update(request);
    saveEverything(collection, folder / "c");

    auto after = snapshot(folder / "c");
    std::string& text = expected["Users/Get user.yml"].first;
    // The expected text is made from the original bytes by replacing the 12 characters of
    // "verbose=true", so all formatting around the URL has to come through unchanged.
    text.replace(text.find("verbose=true"), 12, "verbose=false");
    EXPECT_EQ(after["Users/Get user.yml"].first, text);
    // The edited file has a new modification time, so only its bytes are compared. It is then
    // dropped from both maps, and the rest must match in bytes and times.
    after.erase("Users/Get user.yml");
    expected.erase("Users/Get user.yml");
    EXPECT_EQ(after, expected);
}

// A collection written by hand: comments on their own lines and after values, both quoting
// styles, one-line and multi-line blocks, no settings, a scalar where the format has a list.
const std::map<std::string, std::string> handWritten {
    { "opencollection.yml", "opencollection: \"1.0.0\"\ninfo:\n  name: Demo\n" },
    { "Get user.yml", R"(# Reads one user.
info:
  name: Get user
  type: http
  tags: smoke   # one tag, not a list

http:
  method: GET
  url: "{{baseUrl}}/users/1"   # base URL from the environment
  headers:
    - name: Accept
      value: 'application/json'
  params:
    # verbose answers are slower
    - name: verbose
      value: "true"
      type: query
    - name: fields
      value: name,email
      type: query

runtime:
  scripts:
    - type: before-request
      code: |-
        bru.setVar("started", Date.now());
)" },
    { "Users/folder.yml", "# the people\ninfo:\n  name: 'Users'\n  seq: 1\n" },
    { "environments/Local.yml",
        "name: Local\nvariables:\n  # where the API runs\n  - name: baseUrl\n    value: 'http://127.0.0.1:8080'\n" },
};

// Returns the folder it filled, so a test can create and name the collection in one line.
fs::path handWrittenCollection(const fs::path& folder)
{
    for (const auto& [name, text] : handWritten)
        write(folder / name, text);
    return folder;
}

TEST(CollectionFiles, OneChangedFieldChangesOnlyItsOwnLines)
{
    using Change = std::function<void(APICollection&)>;
    // Turns an edit of one request into an edit of the collection. The inner lambda captures the
    // edit by value, because it is called long after this function's parameter is gone.
    const auto changeRequest = [](std::function<void(APIRequest&)> change) -> Change {
        return [change](APICollection& collection) {
            APIRequest request = *collection.request("Get user.yml");
            change(request);
            collection.update(request);
        };
    };
    // Each row names an edit, the one file it may touch and the exact text that changes there. The
    // pieces also fix the style of new text: a changed value keeps its single quotes, an added
    // header takes the indentation of its list, and "1" is quoted because YAML would otherwise
    // read a number. A removed parameter takes the comment above it along.
    const struct {
        std::string name;
        Change change;
        std::string file;
        std::vector<std::pair<std::string, std::string>> pieces;  // what changes in that file
    } cases[] = {
        { "the URL", changeRequest([](APIRequest& r) { r.url = "{{baseUrl}}/users/2"; }), "Get user.yml",
            { { "/users/1\"   #", "/users/2\"   #" } } },
        { "a header value", changeRequest([](APIRequest& r) { r.headers[0].value = "text/plain"; }), "Get user.yml",
            { { "'application/json'", "'text/plain'" } } },
        { "a header added", changeRequest([](APIRequest& r) { r.headers.emplace_back("X-Trace", "1"); }),
            "Get user.yml",
            { { "'application/json'\n", "'application/json'\n    - name: X-Trace\n      value: \"1\"\n" } } },
        { "a param removed", changeRequest([](APIRequest& r) { r.params.erase(r.params.begin()); }), "Get user.yml",
            { { "    # verbose answers are slower\n    - name: verbose\n      value: \"true\"\n      type: query\n",
                "" } } },
        { "a one-line script", changeRequest([](APIRequest& r) { r.scripts.beforeRequest = "bru.setVar(\"n\", 1);"; }),
            "Get user.yml", { { "bru.setVar(\"started\", Date.now());", "bru.setVar(\"n\", 1);" } } },
        { "the collection's name", [](APICollection& c) { c.name = "Demo API"; }, "opencollection.yml",
            { { "name: Demo", "name: Demo API" } } },
        { "a folder's place",
            [](APICollection& c) {
                APIFolder folder = *c.folder("Users");
                folder.seq = 2;
                c.update(folder);
            },
            "Users/folder.yml", { { "seq: 1", "seq: 2" } } },
        { "an environment's value",
            [](APICollection& c) { c.environments[0].variables[0].value = "http://127.0.0.1:9090"; },
            "environments/Local.yml", { { "'http://127.0.0.1:8080'", "'http://127.0.0.1:9090'" } } },
    };
    // Each row starts from a fresh collection, so no edit builds on an earlier one.
    for (const auto& example : cases) {
        const TempDir folder;
        const fs::path c = handWrittenCollection(folder / "c");
        ageFiles(c);
        auto expected = snapshot(c);
        APICollection collection = CollectionFiles::load(c);
        ASSERT_TRUE(collection.problems.empty()) << collection.problems.front();
        example.change(collection);
        saveEverything(collection, c);

        auto after = snapshot(c);
        std::string text = expected[example.file].first;
        // Pieces are applied in order, each to the first place where its text is found. The
        // assertion guards the replace, which would throw if the text were missing, and names the
        // row whose expectation no longer fits the hand-written files.
        for (const auto& [from, to] : example.pieces) {
            ASSERT_NE(text.find(from), std::string::npos) << example.name;
            text.replace(text.find(from), from.size(), to);
        }
        EXPECT_EQ(after[example.file].first, text) << example.name;
        after.erase(example.file);
        expected.erase(example.file);
        EXPECT_EQ(after, expected) << example.name;  // no other file touched
    }
}

TEST(CollectionFiles, AValueTheModelCannotHoldIsKept)
{
    const TempDir folder;
    const fs::path c = handWrittenCollection(folder / "c");
    // Three values have a kind the model has no place for: a word as seq, a plain word as runtime
    // and a mapping without text as docs. A save that rebuilt the file from the model would lose
    // all three.
    write(c / "Odd.yml",
        "info:\n  name: Odd\n  seq: first\nhttp:\n  url: /a\nruntime: none\ndocs: {type: text/markdown}\n");
    APICollection collection = CollectionFiles::load(c);
    APIRequest odd = *collection.request("Odd.yml");
    // Only the URL changes, so the other lines have to come back byte for byte.
    odd.url = "/b";
    CollectionFiles::saveRequest(odd, c);
    // Read as no seq, no runtime and no docs: still so, and still there.
    EXPECT_EQ(read(c / "Odd.yml"),
        "info:\n  name: Odd\n  seq: first\nhttp:\n  url: /b\nruntime: none\ndocs: {type: text/markdown}\n");

    // Clearing what the model does hold still removes it.
    APIRequest request = *collection.request("Get user.yml");
    // The script was the only entry under runtime, so clearing it must remove the whole runtime
    // key and not leave an empty one. The scalar "tags" line, with its comment, is not part of the
    // edit and stays.
    request.params.clear();
    request.scripts.beforeRequest.clear();
    CollectionFiles::saveRequest(request, c);
    const std::string text = read(c / "Get user.yml");
    EXPECT_EQ(text.find("params"), std::string::npos);
    EXPECT_EQ(text.find("runtime"), std::string::npos);
    EXPECT_NE(text.find("tags: smoke   # one tag, not a list\n"), std::string::npos);
}

TEST(CollectionFiles, OpensBruCollectionsReadOnly)
{
    const TempDir folder;
    copyFixture("bru", folder / "c");
    const APICollection collection = CollectionFiles::load(folder / "c");
    EXPECT_EQ(collection.format, CollectionFormat::bru);
    EXPECT_EQ(collection.name, "Fixture Bru");
    // An unsupported request type costs one problem line; the rest of the collection still opens.
    EXPECT_EQ(collection.problems, std::vector<std::string> { "Stream.bru: gRPC requests aren’t supported yet." });
    EXPECT_EQ(collection.defaults.auth, Auth::bearer("{{token}}"));
    EXPECT_EQ(collection.docs, "# Fixture Bru\n\nEvery body and auth mode in one place.");
    EXPECT_EQ(ids(collection.items),
        (std::vector<std::string> { "folder:Users", "  request:Users/Get user.bru", "  request:Users/Create user.bru",
            "folder:Bodies", "  request:Bodies/Text.bru", "  request:Bodies/XML.bru", "  request:Bodies/SPARQL.bru",
            "  request:Bodies/Form.bru", "  request:Bodies/Multipart.bru", "  request:Bodies/File.bru",
            "request:GraphQL query.bru", "request:Socket.bru" }));
    ASSERT_EQ(collection.environments.size(), 1u);
    EXPECT_EQ(collection.environments[0].color, "#2e7d32");
    EXPECT_EQ(collection.environments[0].variables.size(), 4u);
    const APIRequest* multipart = collection.request("Bodies/Multipart.bru");
    ASSERT_TRUE(multipart);
    EXPECT_EQ(multipart->auth.mode, Auth::Mode::other);
    EXPECT_EQ(multipart->body.multipart[1].files, (std::vector<std::string> { "photos/beach.png", "photos/sea.png" }));
    EXPECT_EQ(collection.request("Socket.bru")->messages.front().data, "{\"type\": \"hello\"}");

    ageFiles(folder / "c");
    const auto before = snapshot(folder / "c");
    // True only for exactly the read-only error. Another CollectionError gives false, and an
    // exception of another type leaves the lambda and fails the test.
    const auto refused = [](const std::function<void()>& save) {
        try {
            save();
        } catch (const CollectionError& error) {
            return error == CollectionError::readOnly();
        }
        return false;
    };
    EXPECT_TRUE(refused([&] { CollectionFiles::saveRequest(*multipart, folder / "c"); }));
    EXPECT_TRUE(refused([&] { CollectionFiles::saveFolder(*collection.folder("Users"), folder / "c"); }));
    EXPECT_TRUE(refused([&] { CollectionFiles::saveEnvironment(collection.environments[0], folder / "c"); }));
    EXPECT_TRUE(refused([&] { CollectionFiles::saveCollectionFile(collection, folder / "c"); }));
    // The trash lies beside the collection folder, not in it, so it cannot affect the snapshot
    // comparison below.
    const Trash trash(folder / "Trash", [] { return std::chrono::system_clock::now(); });
    EXPECT_TRUE(refused([&] { CollectionFiles::trashEnvironment(collection.environments[0], folder / "c", trash); }));
    // A .yml id names a file that does not exist yet, and the save must still be refused: the
    // folder's format decides, not the extension in the id.
    APIRequest renamed = *collection.request("Socket.bru");
    renamed.id = "Socket.yml";
    EXPECT_TRUE(refused([&] { CollectionFiles::saveRequest(renamed, folder / "c"); }));
    // Compared after all the attempts, this shows that none of them wrote, touched or removed a
    // file before it was refused.
    EXPECT_EQ(snapshot(folder / "c"), before);
}

TEST(CollectionFiles, OpensSingleFileCollectionsReadOnly)
{
    const TempDir folder;
    copyFixture("single-file", folder / "c");
    const APICollection collection = CollectionFiles::load(folder / "c");
    EXPECT_EQ(collection.format, CollectionFormat::bundle);
    // Items inside a single file have no paths of their own, so their ids are made from names. The
    // second "Get" becomes "Get 2.yml", while the folder "Users" and the request "Users.yml" do
    // not collide, since the extension sets them apart.
    EXPECT_EQ(ids(collection.items),
        (std::vector<std::string> { "folder:Users", "  request:Users/Get.yml", "  request:Users/Get 2.yml",
            "request:Users.yml" }));
    ASSERT_EQ(collection.environments.size(), 1u);
    EXPECT_EQ(collection.environments[0].id, "Staging.yml");
    EXPECT_TRUE(CollectionFiles::isBundled(folder / "c"));
    EXPECT_THROW(CollectionFiles::saveRequest(*collection.request("Users.yml"), folder / "c"), CollectionError);
    EXPECT_THROW(CollectionFiles::saveEnvironment(collection.environments[0], folder / "c"), CollectionError);
    // A refused save must not leave a new file beside the root file.
    EXPECT_FALSE(fs::exists(folder / "c" / "Users.yml"));

    // A bundled root whose items all fail to read opens as folders, but its root file is kept.
    write(folder / "d" / "opencollection.yml", "info: {name: D}\nbundled: true\nitems: [{info: {type: grpc}}]\n");
    const APICollection unreadable = CollectionFiles::load(folder / "d");
    EXPECT_EQ(unreadable.format, CollectionFormat::openCollection);
    EXPECT_THROW(CollectionFiles::saveCollectionFile(unreadable, folder / "d"), CollectionError);
}

TEST(CollectionFiles, AFileThatCannotBeReadIsOneProblemAndTheRestOpens)
{
    const TempDir folder;
    const fs::path c = folder / "c";
    write(c / "opencollection.yml", "info: {name: C}\n");
    write(c / "good.yml", "info: {name: Good, type: http}\nhttp: {url: x}\n");
    // The byte E9 on its own is not valid UTF-8, so the file fails as text before any YAML is
    // parsed.
    write(c / "binary.yml", "caf\xE9");
    write(c / "broken.yml", "info: [unclosed\n");
    write(c / "stream.yml", "info: {name: S, type: grpc}\n");
    // Valid YAML that is not a request is passed over without a problem line, and so is the
    // Markdown file below.
    write(c / "notes.yml", "just: a mapping\n");
    write(c / "readme.md", "# not a request");
    write(c / "Bad folder" / "folder.yml", "info: {name: [\n");
    write(c / "environments" / "bad.yml", "name: [\n");
    write(c / "environments" / "fine.yml", "name: Fine\n");
    write(c / "environments" / "latin1.yml", "name: Caf\xE9\n");
    write(c / "Latin folder" / "folder.yml", "info: {name: Caf\xE9}\n");
    const APICollection collection = CollectionFiles::load(c);
    // The seven lines are checked by index, so the count comes first. They follow the byte order
    // of the names, with folders among files and capitals before small letters: "Bad folder" and
    // "Latin folder" come before "binary.yml". The environments come last.
    ASSERT_EQ(collection.problems.size(), 7u);
    // rfind with position 0 asks whether the text starts with the path. What follows is the
    // parser's own wording, which the test leaves open.
    EXPECT_EQ(collection.problems[0].rfind("Bad folder/folder.yml: ", 0), 0u) << collection.problems[0];
    EXPECT_EQ(collection.problems[1], "Latin folder/folder.yml: couldn’t be read as text.");
    EXPECT_EQ(collection.problems[2], "binary.yml: couldn’t be read as text.");
    EXPECT_EQ(collection.problems[3].rfind("broken.yml: ", 0), 0u) << collection.problems[3];
    EXPECT_EQ(collection.problems[4], "stream.yml: gRPC requests aren’t supported yet.");
    EXPECT_EQ(collection.problems[5].rfind("environments/bad.yml: ", 0), 0u) << collection.problems[5];
    EXPECT_EQ(collection.problems[6], "environments/latin1.yml: couldn’t be read as text.");
    // A folder whose folder file does not read is still listed, so the requests in it would stay
    // reachable. Request files that fail are left out.
    EXPECT_EQ(ids(collection.items),
        (std::vector<std::string> { "folder:Bad folder", "folder:Latin folder", "request:good.yml" }));
    ASSERT_EQ(collection.environments.size(), 1u);
    // The folder file that did not read is not replaced by a save of its folder.
    EXPECT_THROW(CollectionFiles::saveFolder(*collection.folder("Bad folder"), c), ParseError);
    EXPECT_EQ(read(c / "Bad folder" / "folder.yml"), "info: {name: [\n");
    EXPECT_THROW(CollectionFiles::saveFolder(*collection.folder("Latin folder"), c), FileError);
    // Compared as raw bytes, because this content does not read as text.
    EXPECT_EQ(readFileBytes(c / "Latin folder" / "folder.yml"), "info: {name: Caf\xE9}\n");

    // A broken root file is different from a broken item: the load throws, since without it there
    // is no collection to open.
    write(c / "opencollection.yml", "info: [\n");
    EXPECT_THROW(CollectionFiles::load(c), ParseError);
    try {
        CollectionFiles::load(folder / "empty-folder-that-is-missing");
        FAIL();
    } catch (const CollectionError& error) {
        EXPECT_STREQ(error.what(), "This folder has no opencollection.yml or bruno.json, so it isn’t a collection yet.");
    }
}

// Request files are read on several threads, more of them than are read ahead at once: their
// problems and requests still come in the order of the files, a folder's among them in its place.
TEST(CollectionFiles, AWideFolderReadOnSeveralThreadsKeepsTheOrderOfItsProblemsAndRequests)
{
    const TempDir folder;
    const fs::path c = folder / "c";
    write(c / "opencollection.yml", "info: {name: C}\n");
    std::vector<std::string> problemFiles;
    std::vector<std::string> requests;
    // Writes one file and notes what the load should make of it, in call order. The calls
    // therefore have to follow the order in which the walk is expected to meet the files.
    const auto put = [&](const std::string& name, bool broken) {
        write(c / name, broken ? "info: [unclosed\n" : "info: {name: " + name + ", type: http}\nhttp: {url: x}\n");
        if (broken)
            problemFiles.push_back(name);
        else
            requests.push_back("request:" + name);
    };
    char name[16];
    for (int index = 0; index < 150; ++index) {
        // Three padded digits make the order of the names the order of the numbers. Every tenth of
        // these files is broken, which gives 15 problems and 135 requests.
        std::snprintf(name, sizeof name, "a%03d.yml", index);
        put(name, index % 10 == 0);
    }
    // This name falls between the "a" and "c" files, so its problem line has to appear between
    // theirs even though it is read inside another folder. With its only file broken, folder "b"
    // is not listed among the items.
    put("b/bad.yml", true);
    for (int index = 0; index < 100; ++index) {
        std::snprintf(name, sizeof name, "c%03d.yml", index);
        put(name, index % 25 == 0);
    }

    FileStamps stamps;
    const APICollection collection = CollectionFiles::load(c, &stamps);
    // 15 + 1 + 4 = 20 broken files, each with one problem line.
    ASSERT_EQ(collection.problems.size(), problemFiles.size());
    for (std::size_t index = 0; index < problemFiles.size(); ++index)
        EXPECT_EQ(collection.problems[index].rfind(problemFiles[index] + ": ", 0), 0u) << collection.problems[index];
    EXPECT_EQ(ids(collection.items), requests);
    // The root file, 150 "a" files, one file in "b" and 100 "c" files. Files that failed to parse
    // are stamped too, so a later repair of one of them can be noticed.
    EXPECT_EQ(stamps.files().size(), 1 + 150 + 1 + 100);
    EXPECT_TRUE(stamps.find("a149.yml"));
    EXPECT_TRUE(stamps.find("b/bad.yml"));
}

TEST(CollectionFiles, TheWalkSkipsReservedNamesAndOrdersItems)
{
    const TempDir folder;
    const fs::path c = folder / "c";
    const std::string request = "http: {url: x}\n";
    write(c / "opencollection.yml", "info: {name: C}\n");
    // A folder file at the top has no folder to describe: the root file names the collection, and
    // this one becomes neither a request nor a problem.
    write(c / "folder.yml", "info: {name: Top}\n");
    write(c / ".hidden.yml", request);
    write(c / ".git" / "a.yml", request);
    write(c / "node_modules" / "a.yml", request);
    write(c / "Nested" / "node_modules" / "a.yml", request);
    // The name "environments" is reserved only at the top of the collection. Inside another folder
    // it is an ordinary folder and its files are requests.
    write(c / "Nested" / "environments" / "a.yml", request);
    write(c / "Nested" / "opencollection.yml", "info: {name: Inner}\n");
    // A folder with just a folder file is listed; the empty directory below is not.
    write(c / "Only file" / "folder.yml", "info: {name: Only}\n");
    fs::create_directories(c / "Empty");
    // These two have no seq, so they come after the ones that do and are ordered by name, ignoring
    // letter case and comparing digits as numbers: "item 9" before "Item 10".
    write(c / "Item 10.yml", request);
    write(c / "item 9.yml", request);
    // The numbers run against the alphabet, so "Zeta" before "Alpha" shows that seq outranks the
    // name.
    write(c / "Zeta.yml", "info: {seq: 2}\n" + request);
    write(c / "Alpha.yml", "info: {seq: 3}\n" + request);
    const APICollection collection = CollectionFiles::load(c);
    EXPECT_TRUE(collection.problems.empty());
    EXPECT_EQ(ids(collection.items),
        (std::vector<std::string> { "folder:Nested", "  folder:Nested/environments",
            "    request:Nested/environments/a.yml", "folder:Only file", "request:Zeta.yml", "request:Alpha.yml",
            "request:item 9.yml", "request:Item 10.yml" }));
}

TEST(CollectionFiles, TheWalkNeverFollowsALinkOutOfTheCollectionOrAroundALoop)
{
    const TempDir folder;
    const fs::path c = folder / "c";
    write(c / "opencollection.yml", "info: {name: C}\n");
    write(c / "Real" / "a.yml", "http: {url: x}\n");
    // These files hold valid content, so following a link to them would show up as an extra
    // request, environment, header or folder name and not as a parse error.
    write(folder / "outside" / "secret.yml", "http: {url: y}\n");
    write(folder / "outside" / "prod.yml", "name: Outside\nvariables:\n  - name: token\n    value: theirs\n");
    write(folder / "outside" / "folder.yml", "info: {name: Outside}\nrequest:\n  headers:\n    - {name: X, value: y}\n");
    fs::create_directory_symlink(folder / "outside", c / "Out");
    // This link leads back to the collection folder itself. A walk that followed it would meet
    // Real again inside Real without end.
    fs::create_directory_symlink("..", c / "Real" / "Loop");
    fs::create_directory_symlink("Real", c / "Alias");
    // File links: out of the collection they are skipped, each with its problem line.
    fs::create_symlink(folder / "outside" / "secret.yml", c / "Login.yml");
    fs::create_symlink("../../outside/folder.yml", c / "Real" / "folder.yml");
    write(c / "environments" / "dev.yml", "name: Dev\n");
    fs::create_symlink(folder / "outside" / "prod.yml", c / "environments" / "Prod.yml");
    fs::create_symlink("Real/a.yml", c / "Inside.yml");
    FileStamps stamps;
    const APICollection collection = CollectionFiles::load(c, &stamps);
    // Alias points at a folder inside the collection, so the same request is listed under both
    // paths. The two directory links that are not followed, Out and Loop, leave neither an item
    // nor a problem line.
    EXPECT_EQ(ids(collection.items),
        (std::vector<std::string> { "folder:Alias", "  request:Alias/a.yml", "folder:Real", "  request:Real/a.yml",
            "request:Inside.yml" }));
    // The name comes from the directory, because the linked folder.yml would have called it
    // "Outside" and added a header.
    EXPECT_EQ(collection.folder("Real")->name, "Real");
    EXPECT_TRUE(collection.folder("Real")->defaults.headers.empty());
    ASSERT_EQ(collection.environments.size(), 1u);
    EXPECT_EQ(collection.environments[0].name, "Dev");
    // The linked folder file is reported twice, once through Alias and once through Real, since
    // each path is walked on its own.
    EXPECT_EQ(collection.problems,
        (std::vector<std::string> { "Alias/folder.yml: leads outside the collection folder, so it was skipped.",
            "Login.yml: leads outside the collection folder, so it was skipped.",
            "Real/folder.yml: leads outside the collection folder, so it was skipped.",
            "environments/Prod.yml: leads outside the collection folder, so it was skipped." }));
    // A link replaced by the file itself is a change.
    EXPECT_FALSE(CollectionFiles::mayHaveChanged(c, stamps));
    // The link goes first, so that the write makes a regular file in its place.
    fs::remove(c / "Login.yml");
    write(c / "Login.yml", "http: {url: z}\n");
    EXPECT_TRUE(CollectionFiles::mayHaveChanged(c, stamps));
}

TEST(CollectionFiles, AFileTooLargeToReadIsNeitherReadWholeNorReplaced)
{
    const TempDir folder;
    const fs::path c = folder / "c";
    write(c / "opencollection.yml", "info: {name: C}\n");
    // The data alone is as long as the limit, so with the lines before it the file is over the
    // limit while still being valid YAML. It is skipped for its size, not its content.
    const std::string big = "http:\n  url: https://big.test\n  body:\n    type: text\n    data: "
        + std::string(CollectionFiles::maxItemFileSize, 'a') + "\n";
    write(c / "Big.yml", big);
    FileStamps stamps;
    const APICollection collection = CollectionFiles::load(c, &stamps);
    EXPECT_EQ(collection.problems, std::vector<std::string> { "Big.yml: is larger than 16 MiB, so it was skipped." });

    // A skipped file is stamped as well, so the refusal below comes from its size and not from a
    // suspected change on disk.
    EXPECT_TRUE(CollectionFiles::isUnchanged(c, "Big.yml", stamps));
    try {
        CollectionFiles::saveRequest(APIRequest("Big.yml", "Big", RequestKind::http, "GET", "https://mine.test"), c, &stamps);
        ADD_FAILURE() << "the file was replaced";
    } catch (const FileError& error) {
        EXPECT_STREQ(error.what(), "\u201CBig.yml\u201D is larger than 16 MiB, so Vellumbry doesn\u2019t replace it.");
    }
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both texts of more than 16 MiB on
    // failure.
    EXPECT_TRUE(read(c / "Big.yml") == big);
}

TEST(CollectionFiles, FIFOsDevicesAndHugeFilesAreSkippedWithAProblemLineWithoutWaiting)
{
    const TempDir folder;
    const fs::path c = folder / "c";
    write(c / "opencollection.yml", "info: {name: C}\n");
    write(c / "good.yml", "http: {url: x}\n");
    fs::create_directories(c / "Folder");
    fs::create_directories(c / "environments");
    // One FIFO in each place where the load opens files: a request, a folder file and an
    // environment. Opening a FIFO for reading normally waits until someone opens it for writing,
    // and here nobody does.
    const std::vector<fs::path> fifos { c / "hang.yml", c / "Folder" / "folder.yml", c / "environments" / "pipe.yml" };
    for (const fs::path& fifo : fifos)
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << fifo;
    // A cloned repository can carry a link like this one.
    fs::create_symlink("/dev/zero", c / "zero.yml");
    std::ofstream(c / "big.yml").close();
    // Growing the file with resize_file gives it a size one byte past the limit without writing
    // the content.
    fs::resize_file(c / "big.yml", CollectionFiles::maxItemFileSize + 1);

    // The load runs on its own thread, so that a blocked open becomes a test failure after 20
    // seconds and not a hang of the whole test program.
    auto loading = std::async(std::launch::async, [&] { return CollectionFiles::load(c); });
    // The destructor of a future from std::async waits for its thread, so returning through FAIL
    // is not enough while a reader is stuck. Opening each FIFO for writing and closing it releases
    // the reader. O_NONBLOCK makes that open return at once when no one is reading.
    if (loading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Gives a reader stuck on a FIFO its end of file, so the test ends.
        for (const fs::path& fifo : fifos)
            ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
        FAIL() << "opening the collection waited on a FIFO";
    }
    const APICollection collection = loading.get();
    // The link to /dev/zero is reported as leading outside, not as a special file.
    EXPECT_EQ(collection.problems,
        (std::vector<std::string> { "Folder/folder.yml: isn’t a regular file, so it was skipped.",
            "big.yml: is larger than 16 MiB, so it was skipped.", "hang.yml: isn’t a regular file, so it was skipped.",
            "zero.yml: leads outside the collection folder, so it was skipped.",
            "environments/pipe.yml: isn’t a regular file, so it was skipped." }));
    EXPECT_EQ(ids(collection.items), (std::vector<std::string> { "folder:Folder", "request:good.yml" }));

    // The root file itself: a clear error, at once.
    const fs::path root = c / "opencollection.yml";
    // Each row puts something unreadable in the place of the root file and gives the exact error
    // expected. A link to /dev/zero is described here by what it leads to, unlike the same link
    // used as a request above.
    const struct {
        const char* name;
        std::function<void()> make;
        const char* error;
    } roots[] = {
        { "a FIFO", [&] { ASSERT_EQ(::mkfifo(root.c_str(), 0600), 0); },
            "“opencollection.yml” isn’t a regular file, so Vellumbry doesn’t read it." },
        { "a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", root); },
            "“opencollection.yml” isn’t a regular file, so Vellumbry doesn’t read it." },
        { "a file past the root file's limit",
            [&] {
                std::ofstream(root).close();
                fs::resize_file(root, CollectionFiles::maxRootFileSize + 1);
            },
            "“opencollection.yml” is larger than 64 MiB, so Vellumbry doesn’t read it." },
    };
    for (const auto& row : roots) {
        SCOPED_TRACE(row.name);
        // Removes what the previous row left there. For a link this takes away the link itself,
        // not the device behind it.
        fs::remove(root);
        row.make();
        // The quick check for a bundled file meets the same obstacles, and must answer false
        // without waiting or throwing.
        EXPECT_FALSE(CollectionFiles::isBundled(c));
        try {
            CollectionFiles::load(c);
            ADD_FAILURE() << "the root file was read";
        } catch (const FileError& error) {
            EXPECT_STREQ(error.what(), row.error);
        }
    }
}

TEST(CollectionFiles, SavesNeverWriteThroughALinkOutOfTheCollection)
{
    const TempDir folder;
    const fs::path c = folder / "c";
    const fs::path outside = folder / "outside";
    write(c / "opencollection.yml", "info: {name: C}\n");
    // Stands for a file elsewhere that a save must not reach. It is compared again after the
    // refused saves and once more at the end.
    write(outside / "passwd", "root:x:0:0\n");
    write(c / "real.yml", "http: {url: x}\n");
    fs::create_symlink(outside / "passwd", c / "evil.yml");
    fs::create_directory_symlink(outside, c / "Users");
    fs::create_symlink("real.yml", c / "alias.yml");
    const APICollection collection = CollectionFiles::load(c);

    const auto request = [](std::string id) { return APIRequest(std::move(id), "R", RequestKind::http, "GET", "x"); };
    // The first text of each row is both the label and the path the error has to name. The cases
    // cover a linked file, a new file under a linked folder, that folder's own file, and a folder
    // below it that does not exist yet.
    const std::pair<const char*, std::function<void()>> refused[] = {
        { "evil.yml", [&] { CollectionFiles::saveRequest(request("evil.yml"), c); } },
        { "Users/new.yml", [&] { CollectionFiles::saveRequest(request("Users/new.yml"), c); } },
        { "Users/folder.yml", [&] { CollectionFiles::saveFolder(APIFolder("Users", "Users"), c); } },
        { "Users/Deeper/folder.yml", [&] { CollectionFiles::saveFolder(APIFolder("Users/Deeper", "Deeper"), c); } },
    };
    for (const auto& [path, save] : refused) {
        try {
            save();
            ADD_FAILURE() << path << " was saved";
        } catch (const CollectionError& error) {
            EXPECT_EQ(error.kind(), CollectionError::Kind::linkOutside) << path;
            EXPECT_EQ(error.name(), path);
            EXPECT_EQ(error.what(),
                "“" + std::string(path)
                    + "” is a link to a place outside the collection folder, so Vellumbry doesn’t save through it. "
                      "Replace the link with the file itself to edit it here.");
        }
    }
    EXPECT_EQ(read(outside / "passwd"), "root:x:0:0\n");
    // The outside folder must still hold exactly one entry: no new request, no "Deeper" folder
    // made on the way, and no temporary file left by a half-done save.
    EXPECT_EQ(fs::directory_iterator(outside)->path().filename(), "passwd");
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::is_symlink(c / "evil.yml"));

    // Links the other way are left to the file system: environments/ and the root file too.
    fs::create_directory_symlink(outside, c / "environments");
    EXPECT_THROW(CollectionFiles::saveEnvironment(APIEnvironment("dev.yml", "Dev"), c), CollectionError);
    // The real root file has to go before a link can take its name. The collection was loaded
    // earlier, so the save below still has a valid model to write.
    fs::remove(c / "opencollection.yml");
    fs::create_symlink(outside / "passwd", c / "opencollection.yml");
    EXPECT_THROW(CollectionFiles::saveCollectionFile(collection, c), CollectionError);
    EXPECT_EQ(read(outside / "passwd"), "root:x:0:0\n");

    // A link that stays inside the collection is followed, and stays a link.
    APIRequest aliased = *collection.request("real.yml");
    // The request read from real.yml is given the id of the link, so the save goes through
    // alias.yml and the change has to arrive in real.yml.
    aliased.id = "alias.yml";
    aliased.url = "changed";
    CollectionFiles::saveRequest(aliased, c);
    EXPECT_TRUE(fs::is_symlink(c / "alias.yml"));
    EXPECT_NE(read(c / "real.yml").find("changed"), std::string::npos);
}

TEST(CollectionFiles, StaleTemporaryFilesOfAKilledSaveGoWhenTheCollectionOpens)
{
    const TempDir folder;
    const fs::path c = folder / "c";
    write(c / "opencollection.yml", "info: {name: C}\n");
    fs::create_directories(c / "Sub");

    // A save killed in the middle of its write, as the system's kill -9 leaves it.
    const std::string large(256 * 1024 * 1024, 'x');
    // Set once a temporary file of the child has been seen; it stays set only if that file is
    // still there after the kill.
    std::optional<fs::path> left;
    // Whether the kill lands during the write depends on timing. An attempt that comes too late is
    // simply made again, up to five times.
    for (int attempt = 0; attempt < 5 && !left; ++attempt) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child does nothing but the write and then leaves through _exit, which runs no
        // destructors or exit handlers. An ordinary exit or return would have it carry on as a
        // second copy of the test program.
        if (child == 0) {
            writeFileAtomically(c / "Sub" / "big.yml", large);
            ::_exit(0);
        }
        // Looks into the folder again and again until the temporary file appears. The error code
        // keeps a failure to open the folder from throwing.
        for (int look = 0; look < 20000 && !left; ++look) {
            std::error_code error;
            for (const fs::directory_entry& entry : fs::directory_iterator(c / "Sub", error)) {
                if (isAtomicWriteTemporary(entry.path().filename().string()))
                    left = entry.path();
            }
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // This check is meaningful only after waitpid: until the child is gone, it could still
        // finish the write and rename the file away.
        if (left && !fs::exists(*left))
            left.reset(); // the write ended first
    }
    ASSERT_TRUE(left) << "no save was caught in the middle of its write";

    // Two minutes back is enough for a leftover to count as abandoned. A newer file may belong to
    // a save that is still running, so age is part of the rule.
    const auto aged = [](const fs::path& file) {
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::minutes(2));
    };
    const fs::path stale = c / "environments" / ".dev.yml.Ab12Cd.vellumbry-tmp";
    const fs::path fresh = c / ".new.yml.Zz99Zz.vellumbry-tmp";
    // Each of these lacks one condition for removal: the first is too new, the second has another
    // ending, the third has no leading dot, and the last two lie in folders that the cleanup does
    // not enter.
    const std::vector<fs::path> kept { fresh, c / ".notes.yml.backup", c / "Sub" / "draft.yml.Ab12Cd.vellumbry-tmp",
        c / "node_modules" / ".a.yml.Ab12Cd.vellumbry-tmp", c / ".git" / ".a.yml.Ab12Cd.vellumbry-tmp" };
    write(stale, "half");
    for (const fs::path& file : kept)
        write(file, "keep");
    for (const fs::path& file : { *left, stale })
        aged(file);
    // Starts at the second entry, so "fresh" keeps its current time. The others are aged, which
    // leaves their name or place as the only reason to keep them.
    for (auto file = kept.begin() + 1; file != kept.end(); ++file)
        aged(*file);

    CollectionFiles::removeStaleTemporaryFiles(c);
    EXPECT_FALSE(fs::exists(*left));
    EXPECT_FALSE(fs::exists(stale));
    for (const fs::path& file : kept)
        EXPECT_TRUE(fs::exists(file)) << file;
}

TEST(CollectionFiles, FreeNamesIgnoreLetterCaseAndReservedNames)
{
    const TempDir folder;
    const fs::path c = folder / "c";
    write(c / "Users" / "Get user.yml", "http: {}\n");
    // "folder.yml" is the name of a folder's own file, so a request called "folder" has to take
    // the next free number.
    EXPECT_EQ(CollectionFiles::availableRequestFileName("folder", "", c), "folder 2.yml");
    // "GET USER" would be the same file as "Get user.yml" on a file system that ignores letter
    // case, so it counts as taken. The result is a path from the collection folder, not a bare
    // file name.
    EXPECT_EQ(CollectionFiles::availableRequestFileName("GET USER", "Users", c), "Users/GET USER 2.yml");
    EXPECT_EQ(CollectionFiles::availableRequestFileName("a/b", "", c), "a-b.yml");
    // Reserved here even inside Users and with a capital letter, although the walk treats a nested
    // "environments" as an ordinary folder.
    EXPECT_EQ(CollectionFiles::availableFolderName("Environments", "Users", c), "Users/Environments 2");
    EXPECT_EQ(CollectionFiles::availableFolderName("users", "", c), "users 2");
}

TEST(CollectionFiles, RenamesKeepIdentityByPath)
{
    const TempDir folder;
    copyFixture("open-collection", folder / "c");
    const fs::path c = folder / "c";
    APICollection collection = CollectionFiles::load(c);

    // The new name differs only in letter case, so the file keeps its path and id and only the
    // name written inside it changes.
    const APIRequest sameFile = CollectionFiles::renameRequest(*collection.request("Users/Get user.yml"), "get user", c);
    EXPECT_EQ(sameFile.id, "Users/Get user.yml");
    EXPECT_EQ(CollectionFiles::load(c).request("Users/Get user.yml")->name, "get user");

    // Continues from the returned request, since the collection loaded above still holds the name
    // from before the first rename.
    const APIRequest moved = CollectionFiles::renameRequest(sameFile, "Fetch user", c);
    EXPECT_EQ(moved.id, "Users/Fetch user.yml");
    EXPECT_FALSE(fs::exists(c / "Users" / "Get user.yml"));
    EXPECT_EQ(CollectionFiles::load(c).request("Users/Fetch user.yml")->url, sameFile.url);

    // Read again, because the renames above changed the disk and not this model.
    collection = CollectionFiles::load(c);
    const APIFolder renamed = CollectionFiles::renameFolder(*collection.folder("Users"), "People", c);
    EXPECT_EQ(renamed.id, "People");
    // The returned folder has to carry the new path in all its descendants, so its ids are
    // compared with those of a fresh load. The next check looks two levels down.
    EXPECT_EQ(ids(renamed.items), ids(CollectionFiles::load(c).folder("People")->items));
    EXPECT_EQ(renamed.items.front().folder()->items.front().id(), "request:People/Admin/Delete user.yml");
    EXPECT_FALSE(fs::exists(c / "Users"));
    EXPECT_EQ(CollectionFiles::load(c).folder("People")->name, "People");
}

TEST(CollectionFiles, EnvironmentsGoToTheTrashOrBackIntoTheRootFile)
{
    const TempDir folder;
    const fs::path c = folder / "c";
    copyFixture("open-collection", c);
    const Trash trash(folder / "Trash", [] { return std::chrono::system_clock::now(); });
    APICollection collection = CollectionFiles::load(c);
    CollectionFiles::trashEnvironment(collection.environments[1], c, trash);
    EXPECT_FALSE(fs::exists(c / "environments" / "Production.yml"));
    EXPECT_TRUE(fs::exists(folder / "Trash" / "files" / "Production.yml"));
    // The model still lists the environment, but its file is gone. Trashing it again must pass
    // quietly.
    CollectionFiles::trashEnvironment(collection.environments[1], c, trash);  // nothing left to trash

    // An environment the root file lists is written back into the root file, not beside it.
    write(c / "opencollection.yml",
        "info: {name: C}\nconfig:\n  environments:\n    - {name: Staging, x-kept: 1, variables: [{name: a, value: b}]}\n");
    collection = CollectionFiles::load(c);
    // One environment comes from the file that remains in environments/ and one from the list in
    // the root file, which comes second.
    ASSERT_EQ(collection.environments.size(), 2u);
    APIEnvironment staging = collection.environments[1];
    // An environment from the root file gets an id that looks like a file name. The save therefore
    // has to find out where it really lives, and must not create that file.
    EXPECT_EQ(staging.id, "Staging.yml");
    staging.variables[0].value = "changed";
    CollectionFiles::saveEnvironment(staging, c);
    EXPECT_FALSE(fs::exists(c / "environments" / "Staging.yml"));
    EXPECT_EQ(CollectionFiles::load(c).environments[1].variables[0].value, "changed");
    // Saving the root file must keep the environments listed in it, or renaming the collection
    // would delete them.
    CollectionFiles::saveCollectionFile(CollectionFiles::load(c), c);
    EXPECT_EQ(CollectionFiles::load(c).environments.size(), 2u);

    // With no file to move, trashing takes the entry out of the root file's list.
    CollectionFiles::trashEnvironment(staging, c, trash);
    EXPECT_EQ(CollectionFiles::load(c).environments.size(), 1u);
}

TEST(CollectionFiles, WritesAWholeCollectionIntoANewFolder)
{
    const TempDir folder;
    // A folder that already holds a collection of another format counts as taken too.
    write(folder / "taken" / "bruno.json", "{}");
    try {
        CollectionFiles::save(APICollection("X"), folder / "taken");
        FAIL();
    } catch (const CollectionError& error) {
        EXPECT_EQ(error, CollectionError::exists("taken"));
        EXPECT_STREQ(error.what(), "“taken” already exists. Choose another name.");
    }

    const APICollection bundle = CollectionFiles::load(fixtures / "single-file");
    // The returned collection describes what was written, with the new format and ids. The caller
    // goes on with it and not with the bundle, and the reopened ids must equal its own.
    const APICollection saved = CollectionFiles::save(bundle, folder / "converted");
    EXPECT_EQ(saved.format, CollectionFormat::openCollection);
    const APICollection reopened = CollectionFiles::load(folder / "converted");
    EXPECT_EQ(reopened.format, CollectionFormat::openCollection);
    EXPECT_EQ(ids(reopened.items), ids(saved.items));
    EXPECT_EQ(ids(reopened.items),
        (std::vector<std::string> { "folder:Users", "  request:Users/Get.yml", "  request:Users/Get 2.yml",
            "request:Users.yml" }));
    // Each of these stands second among its siblings, and seq is what keeps that order once the
    // items are separate files.
    EXPECT_EQ(reopened.request("Users/Get 2.yml")->seq, 2.0);
    EXPECT_EQ(reopened.request("Users.yml")->seq, 2.0);
    ASSERT_EQ(reopened.environments.size(), 1u);  // written as a file, no longer listed in the root file
    EXPECT_EQ(reopened.environments[0].id, "Staging.yml");
    EXPECT_TRUE(fs::exists(folder / "converted" / "environments" / "Staging.yml"));
    EXPECT_FALSE(CollectionFiles::isBundled(folder / "converted"));

    const APICollection fromBru = CollectionFiles::save(CollectionFiles::load(fixtures / "bru"), folder / "from-bru");
    const APICollection bruReopened = CollectionFiles::load(folder / "from-bru");
    EXPECT_TRUE(bruReopened.problems.empty());
    // The ten requests that could be read. The unsupported gRPC one was left out on loading, so
    // the new collection opens without problems.
    EXPECT_EQ(bruReopened.allRequests().size(), 10u);
    EXPECT_EQ(bruReopened.request("Bodies/Multipart.yml")->body, fromBru.request("Bodies/Multipart.yml")->body);
}

TEST(CollectionFiles, AConvertedBruCollectionCarriesEveryPartAndItsOtherFiles)
{
    const TempDir folder;
    const fs::path old = folder / "bru";
    copyFixture("bru-conversion", old);
    // Content that must not travel: neither .git nor node_modules may appear in the converted
    // folder's listing below.
    write(old / ".git" / "config", "[core]\n");
    write(old / "node_modules" / "left" / "index.js", "module.exports = 1;\n");
    write(
        old / "Admin" / "folder.bru", "meta {\n  name: Admin\n}\n\nvars:post-response {\n  adminSeen: res.status\n}\n");
    write(old / "Admin" / "Ping.bru", "get {\n  url: /ping\n}\n");
    // A message without a "selected" row is not the selected one, and stays so.
    write(old / "Socket.bru",
        "meta {\n  name: Socket\n  type: ws\n  seq: 4\n}\n\nws {\n  url: ws://127.0.0.1:9/feed\n}\n\nbody:ws {\n"
        "  name: hello\n  type: json\n  content: '''\n    {\"hi\": 1}\n  '''\n}\n");
    // The post-response variables and descriptions have no place in the model, yet the conversion
    // must carry them. Loading therefore reports them, one line for each file.
    const APICollection original = CollectionFiles::load(old);
    EXPECT_EQ(original.problems,
        (std::vector<std::string> {
            "collection.bru: Vellumbry doesn’t use its post-response variables; converting the collection keeps them.",
            "Admin/folder.bru: Vellumbry doesn’t use its post-response variables; converting the collection keeps "
            "them.",
            "Get user.bru: Vellumbry doesn’t use its post-response variables and assertion descriptions; converting "
            "the collection keeps them.",
            "Upload picture.bru: Vellumbry doesn’t use its body row descriptions; converting the collection keeps "
            "them.",
        }));

    // Converted into a folder inside the old one, which the copy leaves out.
    const fs::path converted = old / "converted";
    CollectionFiles::save(original, converted);
    const CollectionFiles::CopiedFiles copied = CollectionFiles::copyOtherFiles(original, old, converted);
    // The three are lib/greet.js, package.json and pictures/logo.png. The request, folder and
    // environment files are written by save and are not counted here.
    EXPECT_EQ(copied.copied, 3u);
    EXPECT_TRUE(copied.failed.empty());
    EXPECT_TRUE(copied.leftEnvironmentFile);
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(converted)) {
        if (entry.is_regular_file())
            files.push_back(fs::relative(entry.path(), converted).generic_string());
    }
    // Directory iteration has no fixed order. Sorting by bytes puts "Ping.yml" before
    // "folder.yml", as the expected list does.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files,
        (std::vector<std::string> { "Admin/Ping.yml", "Admin/folder.yml", "Get user.yml", "Secure.yml",
            "Socket.yml", "Upload picture.yml", "environments/Local.yml", "lib/greet.js", "opencollection.yml",
            "package.json", "pictures/logo.png" }));
    EXPECT_EQ(readFileBytes(converted / "pictures" / "logo.png"), readFileBytes(old / "pictures" / "logo.png"));

    // Everything the model holds reads back the same; what it doesn't stands in the files.
    const APICollection reopened = CollectionFiles::load(converted);
    EXPECT_TRUE(reopened.problems.empty());
    for (const auto& [oldID, newID] : { std::pair { "Get user.bru", "Get user.yml" },
             std::pair { "Upload picture.bru", "Upload picture.yml" }, std::pair { "Secure.bru", "Secure.yml" },
             std::pair { "Socket.bru", "Socket.yml" } }) {
        // The id and the source differ by nature between the two formats, so they are taken from
        // the reopened request. After that the whole requests must be equal, and a field lost in
        // the conversion shows up here.
        APIRequest before = *original.request(oldID);
        APIRequest after = *reopened.request(newID);
        before.id = after.id;
        before.source = after.source;
        EXPECT_EQ(after, before) << newID;
    }
    EXPECT_EQ(reopened.request("Socket.yml")->messages,
        std::vector<WSMessage> { WSMessage("hello", WSMessage::Kind::json, "{\"hi\": 1}", false) });
    // The model holds the value as text; the number type is kept only in the file.
    EXPECT_EQ(reopened.environments.at(0).variables.at(1).value, "5");
    const std::string getUser = read(converted / "Get user.yml");
    // These pieces are what the load said it does not use. The model cannot show them, so the text
    // of the file is searched.
    for (const std::string_view part : { "type: number", "type: object", "description: more fields",
             "description: the user is there", "actions:", "name: userName" })
        EXPECT_NE(getUser.find(part), std::string::npos) << part;
    EXPECT_NE(read(converted / "Admin" / "folder.yml").find("adminSeen"), std::string::npos);
    EXPECT_NE(read(converted / "opencollection.yml").find("lastStatus"), std::string::npos);
    // The quotes matter: an unquoted "{{" would start a nested mapping in YAML, not a text.
    EXPECT_NE(read(converted / "Secure.yml").find("clientSecret: \"{{clientSecret}}\""), std::string::npos);

    // What can't be copied is listed, and nothing already in the new folder is replaced.
    const fs::path again = folder / "again";
    CollectionFiles::save(original, again);
    // A plain file named "lib" makes it impossible to create the folder for lib/greet.js, which
    // therefore has to be listed as failed. The package.json written next is different: it is kept
    // and does not count as a failure.
    write(again / "lib", "in the way");
    write(again / "package.json", "{}");
    const CollectionFiles::CopiedFiles blocked = CollectionFiles::copyOtherFiles(original, old, again);
    EXPECT_EQ(blocked.failed, std::vector<std::string> { "lib/greet.js" });
    EXPECT_EQ(read(again / "package.json"), "{}");

    // An edit of the converted request keeps them.
    APIRequest edited = *reopened.request("Get user.yml");
    // An ordinary edit after the conversion must change the URL alone. The expected text is the
    // converted file with 12 characters replaced, so the carried-over parts have to survive a save
    // made from a model that does not know them.
    edited.url += "&page=2";
    CollectionFiles::saveRequest(edited, converted);
    std::string expected = getUser;
    expected.replace(expected.find("verbose=true"), 12, "verbose=true&page=2");
    EXPECT_EQ(read(converted / "Get user.yml"), expected);
}

TEST(CollectionFiles, WithExistingFileDropsTheItemPrefix)
{
    const TempDir folder;
    write(folder / "a" / "r.yml", "http: {}\n");
    std::vector<fs::path> seen;
    // Collects the paths the callback receives. The missing request adds nothing, so the expected
    // list has two entries for three calls: the file for "request:a/r.yml" and the directory for
    // "folder:a".
    const auto record = [&](const fs::path& path) { seen.push_back(path); };
    CollectionFiles::withExistingFile("request:a/r.yml", folder.path(), record);
    CollectionFiles::withExistingFile("folder:a", folder.path(), record);
    CollectionFiles::withExistingFile("request:missing.yml", folder.path(), record);
    EXPECT_EQ(seen, (std::vector<fs::path> { folder / "a" / "r.yml", folder / "a" }));
}

TEST(CollectionFiles, ProblemsNameTheFileAndGitsConflictMarkersTheirLine)
{
    const TempDir folder;
    const fs::path c = folder / "c";
    const std::string conflicted = "info:\n  name: Ping\n<<<<<<< HEAD\n  seq: 1\n=======\n  seq: 2\n>>>>>>> other\n";
    write(c / "opencollection.yml", "info: {name: C}\n");
    write(c / "Ping.yml", conflicted);
    write(c / "Admin" / "folder.yml", "# the admins\n" + conflicted);
    write(c / "Old.bru", "meta {\n<<<<<<< HEAD\n  name: A\n=======\n  name: B\n>>>>>>> other\n}\n");
    write(c / "environments" / "dev.yml", conflicted);
    // Markers alone, or out of order, are what the file holds.
    write(c / "Body.yml",
        "info: {name: Body, type: http}\nhttp:\n  body:\n    type: text\n    data: |\n      <<<<<<< not a merge\n");
    const APICollection collection = CollectionFiles::load(c);
    EXPECT_EQ(collection.problems,
        (std::vector<std::string> { "Admin/folder.yml: unresolved merge conflict (<<<<<<< at line 4)",
            "Old.bru: unresolved merge conflict (<<<<<<< at line 2)",
            "Ping.yml: unresolved merge conflict (<<<<<<< at line 3)",
            "environments/dev.yml: unresolved merge conflict (<<<<<<< at line 3)" }));
    // The folder stays although its folder file is in conflict, while the request files in
    // conflict are left out. Body.yml opens because a lone opening marker is just text.
    EXPECT_EQ(ids(collection.items), (std::vector<std::string> { "folder:Admin", "request:Body.yml" }));
    EXPECT_TRUE(collection.environments.empty());

    // The root file's problems name it too.
    for (const auto& [text, expected] :
        { std::pair<std::string, std::string> { "opencollection: 1.0.0\n" + conflicted,
              "opencollection.yml: unresolved merge conflict (<<<<<<< at line 4)" },
            std::pair<std::string, std::string> { "info: [\n", "opencollection.yml: This isn\u2019t valid YAML: " } }) {
        // Replaces the root file for each text. Its problems stop the load, so they arrive as an
        // exception and not in the list of problems.
        write(c / "opencollection.yml", text);
        try {
            CollectionFiles::load(c);
            ADD_FAILURE() << text;
        } catch (const ParseError& error) {
            // Only the beginning is compared, because the YAML message goes on with the parser's
            // own details.
            EXPECT_TRUE(std::string(error.what()).starts_with(expected)) << error.what();
        }
    }
}

TEST(CollectionFiles, AByteOrderMarkIsReadAndKeptWhenTheFileIsWritten)
{
    const TempDir folder;
    const fs::path c = folder / "c";
    // The UTF-8 byte order mark. Taken as part of the text, it would stick to the first key of
    // each file, and "info" or "name" would not be found.
    const std::string mark = "\xEF\xBB\xBF";
    const std::string users
        = mark + "info:\n  name: Users\n  type: http\nhttp:\n  method: GET\n  url: https://a.test\n";
    write(c / "opencollection.yml", mark + "opencollection: 1.0.0\ninfo:\n  name: Marked\n");
    write(c / "Users.yml", users);
    write(c / "Admin" / "folder.yml", mark + "info:\n  name: Admins\ndocs: Who may do what\n");
    write(c / "environments" / "dev.yml", mark + "name: Dev\ncolor: green\n");
    APICollection collection = CollectionFiles::load(c);
    EXPECT_TRUE(collection.problems.empty()) << collection.problems.front();
    EXPECT_EQ(collection.name, "Marked");
    EXPECT_EQ(collection.folder("Admin")->name, "Admins");
    ASSERT_EQ(collection.environments.size(), 1u);
    EXPECT_EQ(collection.environments[0].name, "Dev");

    APIRequest edited = *collection.request("Users.yml");
    edited.url = "https://a.test/v2";
    CollectionFiles::saveRequest(edited, c);
    std::string expected = users;
    expected.replace(expected.find("https://a.test"), 14, "https://a.test/v2");
    EXPECT_EQ(read(c / "Users.yml"), expected);
}

// A collection folder read with its stamps, and one change another program makes to it.
struct ChangeOnDisk {
    const char* name;
    std::function<void(const fs::path&)> change;
    std::optional<CollectionError::Kind> refusal; // of the save of Users/List.yml; none: it writes
};

TEST(CollectionFiles, AWriteLeavesAFileChangedOnDiskAsItIsAndSaysSo)
{
    const std::string list = "info:\n  name: List\n  type: http\nhttp:\n  url: https://a.test\n";
    // Content decides, not time: a new modification time or a rewrite with the same bytes lets the
    // save through, while different bytes, a missing file or a folder in its place stop it.
    const std::vector<ChangeOnDisk> changes {
        { "changed",
            [](const fs::path& c) {
                write(c / "Users" / "List.yml", "info:\n  name: List\n  type: http\nhttp:\n  url: https://b.test\n");
            },
            CollectionError::Kind::changedOnDisk },
        { "deleted with its folder", [](const fs::path& c) { fs::remove_all(c / "Users"); },
            CollectionError::Kind::deletedOnDisk },
        { "replaced by a folder",
            [](const fs::path& c) {
                fs::remove(c / "Users" / "List.yml");
                // Something still stands at the path, so this counts as changed and not as
                // deleted.
                fs::create_directory(c / "Users" / "List.yml");
            },
            CollectionError::Kind::changedOnDisk },
        { "only touched",
            [](const fs::path& c) {
                fs::last_write_time(c / "Users" / "List.yml", fs::file_time_type::clock::now() + std::chrono::hours(1));
            },
            std::nullopt },
        { "written again with the same bytes", [&](const fs::path& c) { write(c / "Users" / "List.yml", list); },
            std::nullopt },
    };
    for (const ChangeOnDisk& test : changes) {
        SCOPED_TRACE(test.name);
        const TempDir folder;
        const fs::path c = folder / "c";
        write(c / "opencollection.yml", "info:\n  name: C\n");
        write(c / "Users" / "List.yml", list);
        FileStamps stamps;
        const APICollection collection = CollectionFiles::load(c, &stamps);
        test.change(c);
        // Taken after the other program's change, because that state is what a refused save has to
        // leave behind.
        const auto before = snapshot(c);
        APIRequest edited = *collection.request("Users/List.yml");
        edited.url = "https://mine.test";
        try {
            CollectionFiles::saveRequest(edited, c, &stamps);
            // Reached only when the save did not throw, so the row must expect no refusal.
            EXPECT_FALSE(test.refusal);
            EXPECT_NE(read(c / "Users" / "List.yml").find("https://mine.test"), std::string::npos);
            // What it wrote is what the next write compares with.
            edited.url = "https://mine.test/2";
            // The first save has to refresh the stamp. Otherwise this one would mistake the app's
            // own write for a foreign change, and the assertion in the handler would fail.
            CollectionFiles::saveRequest(edited, c, &stamps);
        } catch (const CollectionError& error) {
            ASSERT_TRUE(test.refusal) << error.what();
            EXPECT_EQ(error.kind(), *test.refusal);
            EXPECT_EQ(error.name(), "Users/List.yml");
            EXPECT_EQ(snapshot(c), before);
            // A refused save must not bring back the folder that was deleted, not even empty.
            EXPECT_EQ(fs::exists(c / "Users"), std::string(test.name) != "deleted with its folder");
        }
    }

    // A file put where the app saw none; the folder and root files are compared as well.
    const TempDir folder;
    const fs::path c = folder / "c";
    write(c / "opencollection.yml", "info:\n  name: C\n");
    write(c / "Users" / "folder.yml", "info:\n  name: Users\n");
    FileStamps stamps;
    APICollection collection = CollectionFiles::load(c, &stamps);
    // Created after the load, so the stamps know nothing of it. A save under the same id must
    // notice that the path is no longer free.
    write(c / "New.yml", "info: {name: Theirs, type: http}\n");
    write(c / "Users" / "folder.yml", "info:\n  name: People\n");
    write(c / "opencollection.yml", "info:\n  name: D\n");
    // Compares the kind alone, so one helper serves for a request, a folder and the root file.
    const auto refused = [](const std::function<void()>& save) {
        try {
            save();
        } catch (const CollectionError& error) {
            return error.kind() == CollectionError::Kind::changedOnDisk;
        }
        return false;
    };
    EXPECT_TRUE(refused([&] {
        CollectionFiles::saveRequest(APIRequest("New.yml", "Mine", RequestKind::http, "GET", ""), c, &stamps);
    }));
    EXPECT_TRUE(refused([&] { CollectionFiles::saveFolder(*collection.folder("Users"), c, &stamps); }));
    collection.name = "Renamed";
    EXPECT_TRUE(refused([&] { CollectionFiles::saveCollectionFile(collection, c, &stamps); }));
    EXPECT_EQ(read(c / "New.yml"), "info: {name: Theirs, type: http}\n");
}

TEST(CollectionFiles, RenameMovesTheFileAndChangesOnlyItsName)
{
    const TempDir folder;
    const fs::path c = folder / "c";
    const std::string text = "# kept as written\ninfo:\n  name: Ping\n  type: http\n  owner: ops\nhttp:\n  url: "
                             "https://a.test/ping # health\n";
    write(c / "opencollection.yml", "info:\n  name: C\n");
    write(c / "Ping.yml", text);
    FileStamps stamps;
    const APICollection collection = CollectionFiles::load(c, &stamps);

    // Its comments and the keys the app does not know come along: the file moved.
    const APIRequest renamed = CollectionFiles::renameRequest(*collection.request("Ping.yml"), "Health", c, &stamps);
    EXPECT_EQ(renamed.id, "Health.yml");
    EXPECT_FALSE(fs::exists(c / "Ping.yml"));
    std::string expected = text;
    // Ten characters, "name: Ping", are replaced at the first match. The comments, the unknown
    // "owner" key and the URL have to move along untouched.
    expected.replace(expected.find("name: Ping"), 10, "name: Health");
    EXPECT_EQ(read(c / "Health.yml"), expected);
    // The stamp moves with the file: the new path is known and the old one forgotten, so later
    // saves and change checks look at the right file.
    ASSERT_NE(stamps.find("Health.yml"), nullptr);
    EXPECT_EQ(stamps.find("Ping.yml"), nullptr);

    // A file no longer as read is neither moved nor written.
    write(c / "Health.yml", text);
    // The file now holds its old text again, which is not what the stamp recorded at the rename.
    // The snapshot then shows that the refusal left neither a new name nor a new time.
    const auto before = snapshot(c);
    try {
        CollectionFiles::renameRequest(renamed, "Status", c, &stamps);
        FAIL() << "a changed file was renamed";
    } catch (const CollectionError& error) {
        EXPECT_EQ(error.kind(), CollectionError::Kind::changedOnDisk);
    }
    EXPECT_EQ(snapshot(c), before);
}

TEST(CollectionFiles, MayHaveChangedSeesEveryChangeOfTheStampedFilesAndFolders)
{
    // Each change is made to a fresh collection after the load. Between them they cover folder
    // listings, file content and the root file.
    const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> changes {
        { "a request added", [](const fs::path& c) { write(c / "Users" / "New.yml", "info: {name: New}\n"); } },
        { "a request deleted", [](const fs::path& c) { fs::remove(c / "Users" / "List.yml"); } },
        { "a folder added", [](const fs::path& c) { fs::create_directory(c / "Orders"); } },
        { "an environment added", [](const fs::path& c) { write(c / "environments" / "prod.yml", "name: Prod\n"); } },
        // The same size, within the same moment as the read: only the bytes tell.
        { "a request written in place",
            [](const fs::path& c) {
                // Opened for input as well, the stream does not truncate: "INFO" replaces the
                // first four bytes and the size stays the same.
                std::ofstream(c / "Users" / "List.yml", std::ios::binary | std::ios::in) << "INFO";
            } },
        { "the root file replaced", [](const fs::path& c) { write(c / "opencollection.yml", "info:\n  name: D\n"); } },
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        const TempDir folder;
        const fs::path c = folder / "c";
        write(c / "opencollection.yml", "info:\n  name: C\n");
        write(c / "Users" / "List.yml", "info:\n  name: List\n");
        write(c / "environments" / "dev.yml", "name: Dev\n");
        write(c / "Admin" / "folder.yml", "info:\n  name: Admin\n");
        FileStamps stamps;
        const APICollection collection = CollectionFiles::load(c, &stamps);
        // The app's own writes and renames are no change.
        CollectionFiles::saveRequest(APIRequest("Users/Mine.yml", "Mine", RequestKind::http, "GET", ""), c, &stamps);
        // This save and this rename have to update the stamps, including those of the folders they
        // change. Otherwise the check below would already report a change before the row's own
        // change is made.
        CollectionFiles::renameFolder(*collection.folder("Admin"), "Admins", c, &stamps);
        EXPECT_FALSE(CollectionFiles::mayHaveChanged(c, stamps));
        change(c);
        EXPECT_TRUE(CollectionFiles::mayHaveChanged(c, stamps));
    }
}

}  // namespace
}  // namespace vellumbry
