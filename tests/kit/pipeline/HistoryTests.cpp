#include "pipeline/History.h"

#include "base/AtomicFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <limits>

namespace vellumbry {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const std::string bullets = "\u2022\u2022\u2022";
const auto sentAt = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));

APIRequest request(std::string id = "users/Get user.yml", RequestKind kind = RequestKind::http)
{
    APIRequest made(std::move(id), "Get user", kind, "get", "https://api.example.test/users/{{id}}");
    return made;
}

HTTPResponse response(int status, std::string body = "{\"ok\":true}", std::vector<Header> headers = {})
{
    HTTPResponse made(status);
    made.body = std::move(body);
    made.headers = std::move(headers);
    made.timing.total = 0.25;
    return made;
}

HistoryEntry entry(std::string url = "https://api.example.test/users/7",
    std::optional<HTTPResponse> answer = response(200), APIRequest sent = request())
{
    return HistoryEntry(sentAt, sent, "Shop", "Staging", url, answer, std::nullopt);
}

mode_t permissions(const fs::path& file)
{
    struct stat info { };
    ::stat(file.c_str(), &info);
    return info.st_mode & 0777;
}

TEST(HistoryEntryTests, KeepsTheResponseWithSecretsMasked)
{
    APIRequest sent = request();
    sent.auth = Auth::bearer("s3cr3t-token");
    sent.headers.emplace_back("X-Api-Key", "abc123");
    sent.source = Tree::object({ { "auth", Tree::string("s3cr3t-token") } });
    const HistoryEntry made = HistoryEntry(sentAt, sent, "Shop", std::nullopt, "https://x.test/a?page=2&api_key=k1",
        response(201, "hi", { { "Set-Cookie", "session=1" }, { "Content-Type", "text/plain" } }), std::nullopt);

    EXPECT_EQ(made.request.auth.token, bullets);
    EXPECT_EQ(made.request.headers[0].value, bullets);
    EXPECT_FALSE(made.request.source.has_value()) << "the parsed file may hold the literals the fields no longer do";
    EXPECT_EQ(made.method, "get");
    EXPECT_EQ(made.url, "https://x.test/a?page=2&api_key=" + bullets);
    EXPECT_EQ(made.status, 201);
    EXPECT_EQ(made.statusText(), "201");
    EXPECT_DOUBLE_EQ(made.duration, 0.25);
    EXPECT_EQ(made.size, 2);
    EXPECT_EQ(
        made.responseHeaders, (std::vector<Header> { { "Set-Cookie", bullets }, { "Content-Type", "text/plain" } }));
    EXPECT_EQ(made.responseText(), "hi");
    EXPECT_EQ(made.date, 1'700'000'000.0 - 978'307'200.0);
}

TEST(HistoryEntryTests, MethodLabelFollowsTheKind)
{
    const std::vector<std::pair<RequestKind, std::string>> cases {
        { RequestKind::http, "get" },
        { RequestKind::graphql, "get" },
        { RequestKind::websocket, "WS" },
        { RequestKind::mcp, "MCP" },
    };
    for (const auto& [kind, label] : cases)
        EXPECT_EQ(entry("https://x.test", std::nullopt, request("r.yml", kind)).method, label) << rawValue(kind);
}

TEST(HistoryEntryTests, WithoutResponseTheEntryFailed)
{
    const HistoryEntry failed = HistoryEntry(
        sentAt, request(), std::nullopt, std::nullopt, "https://x.test", std::nullopt, "The request timed out.");
    EXPECT_EQ(failed.statusText(), "Failed");
    EXPECT_EQ(failed.error, "The request timed out.");
    EXPECT_EQ(failed.duration, 0);
    EXPECT_EQ(failed.size, 0);
    EXPECT_TRUE(failed.responseHeaders.empty());
    EXPECT_FALSE(failed.responseText());
}

TEST(HistoryEntryTests, BodyIsCutAfter256KiB)
{
    const std::string exact(HistoryEntry::bodyLimit, 'a');
    const HistoryEntry whole = entry("https://x.test", response(200, exact));
    EXPECT_EQ(whole.responseBody.size(), HistoryEntry::bodyLimit);
    EXPECT_FALSE(whole.truncated);

    const HistoryEntry cut = entry("https://x.test", response(200, exact + "b"));
    EXPECT_EQ(cut.responseBody, exact);
    EXPECT_TRUE(cut.truncated);
    EXPECT_EQ(cut.size, static_cast<std::int64_t>(HistoryEntry::bodyLimit + 1));
}

TEST(HistoryEntryTests, SecretQueryValuesAreMasked)
{
    const std::vector<std::pair<std::string, std::string>> cases {
        { "https://x.test/a?page=2&api_key=abc", "https://x.test/a?page=2&api_key=" + bullets },
        { "https://x.test/a?code=1&zipcode=2&sig=3&key=4&monkey=5",
            "https://x.test/a?code=" + bullets + "&zipcode=2&sig=" + bullets + "&key=" + bullets + "&monkey=5" },
        { "https://x.test/a?my-Access_Token=abc", "https://x.test/a?my-Access_Token=" + bullets },
        { "https://x.test/a?token={{token}}&secret=x{{a}}", "https://x.test/a?token={{token}}&secret=x{{a}}" },
        { "https://{{host}}/a?token=abc#token=def", "https://{{host}}/a?token=" + bullets + "#token=def" },
        { "https://x.test/a?token=%7B%7Btoken%7D%7D", "https://x.test/a?token=%7B%7Btoken%7D%7D" },
        { "https://x.test/a", "https://x.test/a" },
    };
    for (const auto& [url, masked] : cases)
        EXPECT_EQ(HistoryEntry::maskSecretQueryValues(url), masked) << url;
}

TEST(HistoryEntryTests, StoredSecretsNeverReachTheEntryInTheClear)
{
    const std::string secret = "hunter two/2";
    const std::string url = "https://bob:hunter%20two%2F2@x.test/keys/hunter%20two%2F2/items?q=hunter+two%2F2";
    HTTPResponse echoed = response(200, "{\"auth\":\"hunter two/2\",\"n\":1}", { { "X-Echo", "it was hunter two/2" } });
    const HistoryEntry made = HistoryEntry(sentAt, request(), std::nullopt, std::nullopt, url, echoed,
        "Couldn’t find “hunter two/2”.", { secret, "", "1" });

    EXPECT_EQ(made.url, "https://bob:" + bullets + "@x.test/keys/" + bullets + "/items?q=" + bullets);
    EXPECT_EQ(made.error, "Couldn’t find “" + bullets + "”.");
    EXPECT_EQ(made.responseHeaders[0].value, "it was " + bullets);
    EXPECT_EQ(made.responseBody, "{\"auth\":\"" + bullets + "\",\"n\":1}")
        << "a short stored value stays in the body, where masking it would garble it";
    EXPECT_EQ(made.size, static_cast<std::int64_t>(echoed.body.size()));

    // A secret that is a whole query item is sent as query text, encoded where it must be.
    const HistoryEntry item = HistoryEntry(sentAt, request(), std::nullopt, std::nullopt,
        "https://x.test/items?scope=a/b&c%20d&n=1", response(200), std::nullopt, { "scope=a/b&c d" });
    EXPECT_EQ(item.url, "https://x.test/items?" + bullets + "&n=1");
}

TEST(HistoryEntryTests, URLPasswordIsMaskedUnlessItIsAReference)
{
    EXPECT_EQ(HistoryEntry::maskURLPassword("https://bob:pw@x.test/a@b"), "https://bob:" + bullets + "@x.test/a@b");
    EXPECT_EQ(HistoryEntry::maskURLPassword("https://bob:{{pw}}@x.test/"), "https://bob:{{pw}}@x.test/");
    EXPECT_EQ(HistoryEntry::maskURLPassword("https://bob@x.test/"), "https://bob@x.test/");
    EXPECT_EQ(HistoryEntry::maskURLPassword("x.test/a:b@c"), "x.test/a:b@c");

    APIRequest sent = request();
    sent.url = "https://bob:pw@x.test/";
    EXPECT_EQ(entry("https://x.test", std::nullopt, sent).request.url, "https://bob:" + bullets + "@x.test/");
}

TEST(HistoryEntryTests, RecentRequestsAreDistinctAndNewestFirst)
{
    std::vector<HistoryEntry> entries {
        entry("https://x.test/newest", response(200), request("a.yml")),
        entry("https://x.test/ws", std::nullopt, request("w.yml", RequestKind::websocket)),
        entry("https://x.test/unsaved", response(200), request("")),
        entry("https://x.test/older", response(200), request("a.yml")),
        entry("https://x.test/b", response(200), request("b.yml")),
        entry("https://x.test/c", response(200), request("c.yml")),
    };
    entries[5].collectionName = "Other";

    const auto recent = HistoryEntry::recentRequests(entries, 5, {});
    ASSERT_EQ(recent.size(), 3u);
    EXPECT_EQ(recent[0].url, "https://x.test/newest");
    EXPECT_EQ(recent[1].url, "https://x.test/b");
    EXPECT_EQ(recent[2].url, "https://x.test/c");

    EXPECT_EQ(HistoryEntry::recentRequests(entries, 1, {}).size(), 1u);
    const auto kept = HistoryEntry::recentRequests(
        entries, 5, [](const HistoryEntry& candidate) { return candidate.request.id != "a.yml"; });
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].url, "https://x.test/b");
}

TEST(HistoryEntryTests, LastTextResponseSkipsEmptyAndBinaryBodies)
{
    const std::vector<HistoryEntry> entries {
        entry("https://x.test/1", response(204, "")),
        entry("https://x.test/2", response(200, std::string("\xFF\xFE", 2))),
        entry("https://x.test/3", response(200, "text")),
    };
    const HistoryEntry* last = HistoryEntry::lastTextResponse(entries);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->url, "https://x.test/3");
    EXPECT_EQ(HistoryEntry::lastTextResponse({ entries[0], entries[1] }), nullptr);
}

TEST(HistoryTests, AddingKeepsTheNewestUpToTheLimit)
{
    History history(2);
    for (const char* path : { "/1", "/2", "/3" })
        history.add(entry(std::string("https://x.test") + path));
    ASSERT_EQ(history.entries.size(), 2u);
    EXPECT_EQ(history.entries[0].url, "https://x.test/3");
    EXPECT_EQ(history.entries[1].url, "https://x.test/2");

    history.limit = 1;
    EXPECT_EQ(history.entries.size(), 2u) << "a lower limit waits for the next add";
    history.add(entry("https://x.test/4"));
    ASSERT_EQ(history.entries.size(), 1u);
    EXPECT_EQ(history.entries[0].url, "https://x.test/4");

    history.limit = -3;
    history.add(entry("https://x.test/5"));
    EXPECT_TRUE(history.entries.empty());
}

TEST(HistoryTests, RemoveAndClear)
{
    History history;
    history.add(entry("https://x.test/1"));
    history.add(entry("https://x.test/2"));
    history.add(entry("https://x.test/3"));
    history.remove(history.entries[1].id);
    ASSERT_EQ(history.entries.size(), 2u);
    EXPECT_EQ(history.entries[0].url, "https://x.test/3");
    EXPECT_EQ(history.entries[1].url, "https://x.test/1");
    history.clear();
    EXPECT_TRUE(history.entries.empty());
    EXPECT_EQ(history.limit, 500);
}

TEST(HistoryTests, SearchMatchesNameURLMethodOrWholeStatus)
{
    History history;
    history.add(entry("https://x.test/found", response(404)));
    history.add(entry("https://x.test/items/404", response(200)));
    history.add(entry("https://x.test/other", response(200)));

    EXPECT_EQ(history.matching("  ").size(), 3u);
    EXPECT_EQ(history.matching(" 404 ").size(), 2u);
    EXPECT_EQ(history.matching("40").size(), 1u) << "a status must equal the search whole";
    EXPECT_EQ(history.matching("GET USER").size(), 3u);
    EXPECT_EQ(history.matching("OTHER").size(), 1u);
    EXPECT_EQ(history.matching("GET").size(), 3u);
    EXPECT_EQ(history.matchingPositions(" 404 "), (std::vector<std::size_t> { 1, 2 }));
    EXPECT_EQ(history.matchingPositions(""), (std::vector<std::size_t> { 0, 1, 2 }));
}

TEST(HistoryFileTests, SavedHistoryLoadsBackEqualAndPrivate)
{
    const TempDir folder;
    const fs::path file = folder / "History" / "history.json";
    History history(7);
    history.add(entry("https://x.test/1", std::nullopt));
    history.add(entry("https://x.test/2", response(200, std::string("\0\x01\xFF", 3), { { "A", "b" } })));
    history.entries[0].date = 787'654'321.123456789;

    history.save(file);
    EXPECT_EQ(permissions(file), 0600u);
    EXPECT_EQ(History::load(file), history);

    const std::string text = *readFileBytes(file);
    EXPECT_EQ(text.find('\n'), std::string::npos) << "the file is compact";
    EXPECT_EQ(text.find("\"status\""), text.rfind("\"status\"")) << "absent optional keys are left out";

    // An existing file with wider permissions is replaced by a private one.
    fs::permissions(file, fs::perms::all);
    history.save(file);
    EXPECT_EQ(permissions(file), 0600u);
}

TEST(HistoryFileTests, MissingFileOrAFolderGivesAnEmptyHistory)
{
    const TempDir folder;
    EXPECT_EQ(History::load(folder / "history.json"), History());
    EXPECT_TRUE(fs::is_empty(folder.path()));

    fs::create_directory(folder / "history.json");
    EXPECT_EQ(History::load(folder / "history.json"), History());
    EXPECT_TRUE(fs::is_directory(folder / "history.json")) << "only a file is ever moved aside";
}

TEST(HistoryFileTests, OneBadEntryKeepsTheOthersAndACopyOfTheFile)
{
    const TempDir folder;
    const fs::path file = folder / "history.json";
    History history;
    history.add(entry("https://x.test/old"));
    history.add(entry("https://x.test/bad"));
    history.add(entry("https://x.test/new"));
    Tree json = Tree::parseJSON(history.fileText());
    (*json["entries"]->arrayValue())[1].setValue(std::nullopt, "duration");
    const std::string damaged = json.jsonString();
    writeFileAtomically(file, damaged);

    const History loaded = History::load(file);
    ASSERT_EQ(loaded.entries.size(), 2u);
    EXPECT_EQ(loaded.entries[0], history.entries[0]);
    EXPECT_EQ(loaded.entries[1], history.entries[2]);
    const fs::path copy = folder / "history.unreadable.json";
    EXPECT_EQ(readFileBytes(copy), damaged);
    EXPECT_EQ(permissions(copy), 0600u);

    History::load(file);
    EXPECT_FALSE(fs::exists(folder / "history.unreadable 2.json")) << "the same bytes are kept once";

    loaded.save(file);
    EXPECT_EQ(History::load(file), loaded);
    EXPECT_EQ(readFileBytes(copy), damaged);
}

TEST(HistoryFileTests, UnreadableFileIsKeptBesideTheNextOne)
{
    const TempDir folder;
    const fs::path file = folder / "history.json";
    writeFileAtomically(folder / "history.unreadable.json", "an older copy");
    writeFileAtomically(file, "{\"entries\": [");

    EXPECT_EQ(History::load(file), History());
    EXPECT_EQ(readFileBytes(folder / "history.unreadable 2.json"), "{\"entries\": [");
    EXPECT_EQ(readFileBytes(folder / "history.unreadable.json"), "an older copy");

    writeFileAtomically(file, "{\"entries\": [], \"limit\": \"many\"}");
    EXPECT_EQ(History::load(file).limit, 500);
    EXPECT_TRUE(fs::exists(folder / "history.unreadable 3.json"));
}

TEST(HistoryFileTests, AnEntryWithAnInfiniteTimeOutIsStillSaved)
{
    const TempDir folder;
    const fs::path file = folder / "history.json";
    APIRequest odd = request();
    odd.settings.timeout = std::numeric_limits<double>::infinity();
    odd.seq = std::nan("");
    History history;
    history.add(entry("https://x.test/ok"));
    history.add(entry("https://x.test/odd", response(200), odd));

    history.save(file);
    const History loaded = History::load(file);
    ASSERT_EQ(loaded.entries.size(), 2u);
    EXPECT_EQ(loaded.entries[0].url, "https://x.test/odd");
    EXPECT_EQ(loaded.entries[0].request.settings.timeout, 0);
    EXPECT_FALSE(loaded.entries[0].request.seq);
    EXPECT_EQ(loaded.entries[1], history.entries[1]);
}

TEST(HistoryFileTests, AFailedSaveLeavesTheOldFile)
{
    const TempDir folder;
    const fs::path file = folder / "history.json";
    History history;
    history.add(entry());
    history.save(file);
    const std::string before = *readFileBytes(file);

    history.add(entry("https://x.test/more"));
    EXPECT_ANY_THROW(history.save(file / "inside.json")) << "the folder can't be made where a file is";
    if (::geteuid() != 0) {
        fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_THROW(history.save(file), FileError);
        fs::permissions(folder.path(), fs::perms::owner_all);
    }
    EXPECT_EQ(readFileBytes(file), before);
}

} // namespace
} // namespace vellumbry
