/*
 * Checks how VindalorLoader picks a local copy, decides when to ask the network, and treats the
 * answers. The first fixture uses a scripted transport and a clock that tests move by hand. Each
 * call of its loader() builds a new loader, so anything remembered from one refresh to the next
 * has to come from the cache and meta files in the temporary folder. The second fixture runs the
 * loader over the real HTTP transport against local servers, for the redirect and size rules that
 * a script cannot show.
 */
#include "VindalorKit/VindalorLoader.h"

#include "base/AtomicFile.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/TestHTTPServer.h"
#include "transport/HTTPClient.h"
#include "transport/URLError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <deque>
#include <mutex>

namespace vellumbry::app {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// The same arguments give the same bytes, so a test can compare the cache file with a second call
// instead of keeping the first result. The prefix tells feeds apart, as in "cached-0" and "app-0".
QByteArray feedWith(int apps, const QString& prefix = QStringLiteral("app"))
{
    QJsonArray entries;
    for (int index = 0; index < apps; ++index) {
        const QString id = QStringLiteral("%1-%2").arg(prefix).arg(index);
        entries.append(QJsonObject { { "id", id }, { "name", "App" }, { "detail", "Does a thing." },
            { "symbol", "doc" }, { "tint", "blue" }, { "url", "https://wendlequay.com/" + id } });
    }
    return QJsonDocument(QJsonObject { { "schema", 1 }, { "apps", entries } }).toJson(QJsonDocument::Compact);
}

std::string text(const QByteArray& bytes)
{
    return bytes.toStdString();
}

// The two limits differ on purpose for the tests: 61 entries are too many for the legacy source
// but fine for the primary one, which refuses 201.
const VindalorFeedSource primary { QUrl(QStringLiteral("https://feeds.test/mac/vindalor-2.json")), 200 };
const VindalorFeedSource legacy { QUrl(QStringLiteral("https://feeds.test/mac/vindalor.json")), 60 };

// Answers from a script, one per request, and remembers the requests.
class ScriptedTransport {
public:
    using Step = std::function<VindalorLoader::Answer(const VindalorLoader::Request&)>;

    void add(Step step) { steps_.push_back(std::move(step)); }
    // The answer carries the URL that was requested, as if no redirect had happened. Tests about
    // redirects use add() to give another one.
    void answer(int status, QByteArray body = {}, std::vector<std::pair<QByteArray, QByteArray>> headers = {})
    {
        add([=](const VindalorLoader::Request& request) {
            return VindalorLoader::Answer { status, request.url, headers, body };
        });
    }
    // Stands for a request that gets no answer at all, in contrast to one answered with an error
    // status.
    void fail()
    {
        add([](const VindalorLoader::Request&) -> VindalorLoader::Answer { throw std::runtime_error("timed out"); });
    }

    // The returned function points back to this object, which therefore has to outlive the loader
    // and stay where it is.
    VindalorLoader::Transport transport()
    {
        return [this](const VindalorLoader::Request& request) {
            // Recorded before anything can throw, so failed and unscripted requests are counted
            // too.
            requests.push_back(request);
            // The loader treats an exception as a failed source and goes on, so a surplus request
            // may not show in its result. The tests count the requests for that reason.
            if (steps_.empty())
                throw std::runtime_error("no answer scripted");
            // The step is moved out first, because pop_front destroys the element.
            Step step = std::move(steps_.front());
            steps_.pop_front();
            return step(request);
        };
    }

    std::vector<VindalorLoader::Request> requests;

private:
    std::deque<Step> steps_;
};

// Header names in HTTP do not depend on case, so the check does not rely on how the loader spells
// them.
bool hasHeader(const VindalorLoader::Request& request, const QByteArray& name)
{
    return std::any_of(request.headers.begin(), request.headers.end(),
        [&](const auto& header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
}

class VindalorLoaderTest : public ::testing::Test {
protected:
    // The clock reads the fixture's `now` at each call, so moving it takes effect at once. The
    // "Vindalor" folder does not exist at first, which leaves its creation to the loader unless a
    // test writes a file there.
    VindalorLoader loader(
        std::vector<VindalorFeedSource> feeds = { primary, legacy }, std::optional<QByteArray> bundled = std::nullopt)
    {
        return VindalorLoader(
            std::move(feeds), folder.path() / "Vindalor", [bundled] { return bundled; }, [this] { return now; },
            transport.transport());
    }
    // A missing record and an unreadable one both come back as an empty Meta, so an absent etag
    // alone does not prove that a record was written.
    VindalorLoader::Meta meta() const
    {
        const auto bytes = readFileBytes(folder.path() / "Vindalor" / VindalorLoader::metaFileName);
        return bytes
            ? VindalorLoader::Meta::fromJSON(QByteArray::fromStdString(*bytes)).value_or(VindalorLoader::Meta {})
            : VindalorLoader::Meta {};
    }
    std::optional<std::string> cacheFile() const
    {
        return readFileBytes(folder.path() / "Vindalor" / VindalorLoader::cacheFileName);
    }
    void writeCache(const QByteArray& bytes)
    {
        // A test may write here before any loader has run, when the folder does not exist yet.
        std::filesystem::create_directories(folder.path() / "Vindalor");
        writeFileAtomically(folder.path() / "Vindalor" / VindalorLoader::cacheFileName, text(bytes));
    }
    void writeMeta(const QByteArray& json)
    {
        std::filesystem::create_directories(folder.path() / "Vindalor");
        writeFileAtomically(folder.path() / "Vindalor" / VindalorLoader::metaFileName, text(json));
    }
    // Records count from the start of 2001, while the clock counts from 1970; 978307200 is the
    // number of seconds between the two. The fixture's first time, 1700000000, becomes 721692800.
    double secondsSince2001(Clock::time_point time) const
    {
        return std::chrono::duration<double>(time.time_since_epoch()).count() - 978307200;
    }

    testing::TempDir folder;
    Clock::time_point now = Clock::time_point(std::chrono::seconds(1700000000));
    ScriptedTransport transport;
};

TEST_F(VindalorLoaderTest, theLocalCopyIsTheCacheElseTheShippedOneElseNone)
{
    EXPECT_EQ(loader({}, std::nullopt).loadLocal().second, VindalorSource::none);
    EXPECT_EQ(loader({}, feedWith(2)).loadLocal().second, VindalorSource::bundled);

    // A cache that cannot be decoded counts as no cache, and the shipped copy takes its place.
    writeCache("{ damaged");
    EXPECT_EQ(loader({}, feedWith(2)).loadLocal().second, VindalorSource::bundled);

    // The local limit is 200 whichever source first gave the copy.
    writeCache(feedWith(150, "cached"));
    const auto [feed, source] = loader({}, feedWith(2)).loadLocal();
    EXPECT_EQ(source, VindalorSource::cache);
    ASSERT_TRUE(feed.has_value());
    EXPECT_EQ(feed->apps.front().id, QStringLiteral("cached-0"));
    // Loading the local copy sends no request in any of these cases.
    EXPECT_TRUE(transport.requests.empty());
}

TEST_F(VindalorLoaderTest, aRefreshIsDueOncePerDayOrWhenTheRecordIsOdd)
{
    // No record yet, a record without a time, and one that is no JSON all count as due.
    EXPECT_TRUE(loader().isStale());
    writeMeta("{}");
    EXPECT_TRUE(loader().isStale());
    writeMeta("not json");
    EXPECT_TRUE(loader().isStale());

    // A refresh is due at exactly 86400 seconds, not one second earlier. An age of -1 puts the
    // last check in the future, as after the clock was set back, and counts as due; otherwise such
    // a record could hold off refreshes for a long time.
    const std::vector<std::pair<std::chrono::seconds, bool>> ages { { 86400s, true }, { 86399s, false }, { 0s, false },
        { -1s, true } };
    for (const auto& [age, stale] : ages) {
        VindalorLoader::Meta record;
        record.checkedAt = secondsSince2001(now - age);
        loader().writeMeta(record);
        EXPECT_EQ(loader().isStale(), stale) << age.count();
    }
}

TEST_F(VindalorLoaderTest, theFirstRefreshRecordsItsTimeThenAsksUnconditionallyAndStores)
{
    transport.answer(200, feedWith(3), { { "ETag", "\"v1\"" }, { "Last-Modified", "Tue, 01 Oct 2024 10:00:00 GMT" } });
    const auto feed = loader().refresh();
    ASSERT_TRUE(feed.has_value());
    EXPECT_EQ(feed->apps.size(), 3u);

    ASSERT_EQ(transport.requests.size(), 1u);
    const auto& request = transport.requests[0];
    EXPECT_EQ(request.url, primary.url);
    // With no cache and no record there is nothing to compare with, so the request has to ask for
    // the whole feed.
    EXPECT_FALSE(hasHeader(request, "If-None-Match"));
    EXPECT_FALSE(hasHeader(request, "If-Modified-Since"));
    EXPECT_TRUE(hasHeader(request, "Accept"));

    // The cache holds the answer byte for byte, not a feed written out again.
    EXPECT_EQ(cacheFile(), text(feedWith(3)));
    const auto record = meta();
    // The quotes belong to the ETag and are kept.
    EXPECT_EQ(record.etag, QStringLiteral("\"v1\""));
    EXPECT_EQ(record.lastModified, QStringLiteral("Tue, 01 Oct 2024 10:00:00 GMT"));
    EXPECT_EQ(record.url, primary.url.toString());
    EXPECT_DOUBLE_EQ(*record.checkedAt, secondsSince2001(now));

    // A day less a second later nothing is asked.
    now += 86399s;
    // Empty here means that there is nothing new, not that a source failed.
    EXPECT_FALSE(loader().refresh().has_value());
    EXPECT_EQ(transport.requests.size(), 1u);
}

TEST_F(VindalorLoaderTest, aValidCacheFromTheSameSourceIsAskedForConditionallyAndA304KeepsIt)
{
    transport.answer(200, feedWith(3), { { "ETag", "\"v1\"" } });
    loader().refresh();
    now += 86400s;
    transport.answer(304);
    // A 304 also gives no feed, since the copy already held is still current.
    EXPECT_FALSE(loader().refresh().has_value());

    ASSERT_EQ(transport.requests.size(), 2u);
    const auto& conditional = transport.requests[1];
    EXPECT_TRUE(hasHeader(conditional, "If-None-Match"));
    // The first answer had no Last-Modified, so there is no date to send back.
    EXPECT_FALSE(hasHeader(conditional, "If-Modified-Since"));
    // The 304 came without headers, and the stored ETag survives it. The time of the check moves
    // forward all the same, which puts the next request off by another day.
    EXPECT_EQ(meta().etag, QStringLiteral("\"v1\""));
    EXPECT_DOUBLE_EQ(*meta().checkedAt, secondsSince2001(now));
    EXPECT_EQ(cacheFile(), text(feedWith(3)));
}

TEST_F(VindalorLoaderTest, aFailedSourceHandsOverToTheNextAndTheCacheStays)
{
    // The cache is written without a record, so a refresh is due, and no known source or ETag can
    // make the request conditional.
    writeCache(feedWith(1, "old"));
    // A 304 to a request that asked nothing conditional, then a legacy feed over its limit.
    transport.answer(304);
    transport.answer(200, feedWith(61));
    EXPECT_FALSE(loader().refresh().has_value());
    EXPECT_EQ(transport.requests.size(), 2u);
    EXPECT_EQ(transport.requests[1].url, legacy.url);
    EXPECT_EQ(cacheFile(), text(feedWith(1, "old")));

    // A day later: over the primary's limit, then a legacy answer from another host.
    now += 86400s;
    // One entry over the primary's limit of 200, so the loader goes on to the legacy source.
    transport.answer(200, feedWith(201));
    transport.add([](const VindalorLoader::Request&) {
        // The feed itself is valid; it is refused because the answer came from a host other than
        // the one asked.
        return VindalorLoader::Answer { 200, QUrl(QStringLiteral("https://elsewhere.test/f.json")), {}, feedWith(2) };
    });
    EXPECT_FALSE(loader().refresh().has_value());
    EXPECT_EQ(cacheFile(), text(feedWith(1, "old")));

    // And a day after that, an answer that ended on plain http, then a 500.
    now += 86400s;
    transport.add([](const VindalorLoader::Request&) {
        return VindalorLoader::Answer { 200, QUrl(QStringLiteral("http://feeds.test/mac/vindalor-2.json")), {},
            feedWith(2) };
    });
    // The body is a valid feed, but the status rules it out.
    transport.answer(500, feedWith(2));
    EXPECT_FALSE(loader().refresh().has_value());
    EXPECT_EQ(cacheFile(), text(feedWith(1, "old")));
    // Both sources were asked in each of the three refreshes, which makes six.
    EXPECT_EQ(transport.requests.size(), 6u);
}

TEST_F(VindalorLoaderTest, aFeedFromTheLegacySourceMakesOnlyItsNextRequestConditional)
{
    // The primary source fails, so the stored feed and its ETag belong to the legacy one.
    transport.fail();
    transport.answer(200, feedWith(2), { { "ETag", "\"legacy\"" } });
    ASSERT_TRUE(loader().refresh().has_value());
    EXPECT_EQ(meta().url, legacy.url.toString());

    now += 86400s;
    // The steps are used in order of request: the 500 goes to the primary source and the 304 to
    // the legacy one.
    transport.answer(500);
    transport.answer(304);
    EXPECT_FALSE(loader().refresh().has_value());
    ASSERT_EQ(transport.requests.size(), 4u);
    // The ETag came from the other URL and says nothing about this source. Sent here, it could
    // bring a 304 for a feed that was not the one cached.
    EXPECT_FALSE(hasHeader(transport.requests[2], "If-None-Match"));
    EXPECT_TRUE(hasHeader(transport.requests[3], "If-None-Match"));
}

TEST_F(VindalorLoaderTest, headerValuesThatAreTooLongOrNotPrintableASCIIAreNotKept)
{
    // The first value is 201 characters long, and the second ends in the two UTF-8 bytes of an
    // accented letter.
    transport.answer(200, feedWith(1),
        { { "etag", QByteArray(201, 'e') }, { "Last-Modified", QByteArray("Tue, 01 Oct 2024 \xC3\xA9") } });
    ASSERT_TRUE(loader().refresh().has_value());
    EXPECT_FALSE(meta().etag.has_value());
    EXPECT_FALSE(meta().lastModified.has_value());
    // Dropping the headers does not spoil the feed: it is stored with its URL, and only the next
    // request loses its conditions.
    EXPECT_EQ(meta().url, primary.url.toString());
}

TEST_F(VindalorLoaderTest, withoutSourcesOnlyTheAttemptIsRecorded)
{
    EXPECT_FALSE(loader({}).refresh().has_value());
    EXPECT_TRUE(transport.requests.empty());
    // The attempt alone counts as a check, so the next refresh is due a day later even though
    // nobody was asked.
    EXPECT_DOUBLE_EQ(*meta().checkedAt, secondsSince2001(now));
    EXPECT_FALSE(cacheFile().has_value());
}

TEST_F(VindalorLoaderTest, aFeedThatCannotBeStoredIsStillShown)
{
    // The cache folder's place is taken by a file.
    writeFileAtomically(folder.path() / "Vindalor", "a file");
    transport.answer(200, feedWith(2));
    const auto feed = loader().refresh();
    // Storing is the last need, not a condition: the decoded feed is returned even when its folder
    // cannot be made.
    ASSERT_TRUE(feed.has_value());
    EXPECT_EQ(feed->apps.size(), 2u);
}

// The transport the app would use, against a local TLS server: redirects never leave https or
// the feed's host, and no answer is taken past the size a feed may have.
class VindalorHTTPTransport : public ::testing::Test {
protected:
    testing::TestIdentity identity {
        { .commonName = "localhost", .dnsNames = { "localhost" }, .ipAddresses = { "127.0.0.1" } }
    };
    // Built from the identity, which therefore has to be declared before it.
    testing::TestHTTPServer::TLS tls { identity.certificatePEM(), identity.keyPEM() };
    std::shared_ptr<HTTPClient> client = std::make_shared<HTTPClient>([] { return true; });
    testing::TempDir folder;

    std::optional<VindalorFeed> refresh(const std::string& url, int maxApps = 200)
    {
        VindalorLoader loader(
            { { QUrl(QString::fromStdString(url)), maxApps } }, folder.path(), [] { return std::nullopt; }, Clock::now,
            VindalorLoader::httpTransport(client));
        // Without the record each call is due at once and asks unconditionally; otherwise the
        // second call in a test would send nothing for a day.
        std::filesystem::remove(folder.path() / VindalorLoader::metaFileName);
        return loader.refresh();
    }
};

TEST_F(VindalorHTTPTransport, redirectsStayOnHTTPSAndTheFeedsHost)
{
    std::mutex mutex; // guards paths, written by the servers' connection threads
    std::vector<std::string> paths;
    // Answers with a valid feed, so that following the redirect to http would show both in the
    // result and as a "plain" path.
    testing::TestHTTPServer plain([&](testing::TestHTTPServer::Exchange& exchange) {
        const std::lock_guard lock(mutex);
        paths.push_back("plain " + exchange.request.target);
        exchange.respond(200, {}, text(feedWith(1)));
    });
    // The handler needs the URL of the server it belongs to, which does not exist while the lambda
    // is being made. The pointer is set below, before the first request is sent.
    testing::TestHTTPServer* self = nullptr;
    testing::TestHTTPServer secure(
        [&](testing::TestHTTPServer::Exchange& exchange) {
            const std::string target = exchange.request.target;
            {
                // Held only for the push, so the answer is not sent under the lock.
                const std::lock_guard lock(mutex);
                paths.push_back(target);
            }
            if (target == "/moved")
                exchange.respond(301, { { "Location", "/feed.json" } });
            else if (target == "/to-http")
                exchange.respond(302, { { "Location", plain.url("/feed.json") } });
            else if (target == "/to-other-host")
                exchange.respond(307, { { "Location", self->url("/feed.json", "localhost") } });
            else
                exchange.respond(200, { { "Content-Type", "application/json" } }, text(feedWith(2)));
        },
        tls);
    self = &secure;

    const auto moved = refresh(secure.url("/moved"));
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->apps.size(), 2u);
    EXPECT_FALSE(refresh(secure.url("/to-http")).has_value());
    EXPECT_FALSE(refresh(secure.url("/to-other-host")).has_value());

    // The servers are still running, so their threads could touch the list while it is read.
    const std::lock_guard lock(mutex);
    // "/feed.json" appears once, from the redirect that stayed on its host. The two refused
    // redirects end at the address that sent them, and the plain server was not asked.
    EXPECT_EQ(paths, (std::vector<std::string> { "/moved", "/feed.json", "/to-http", "/to-other-host" }));
}

TEST_F(VindalorHTTPTransport, anAnswerLargerThanAFeedIsNotTakenWhole)
{
    // A body that never ends: only the size cap can end this exchange before the time-outs.
    testing::TestHTTPServer endless(
        [&](testing::TestHTTPServer::Exchange& exchange) {
            exchange.startStream(200, { { "Content-Type", "application/json" } });
            exchange.write("{\"schema\":1,\"apps\":[");
            // Spaces keep the unfinished JSON well formed so far, so nothing but its length speaks
            // against it. The loop ends when a write fails or the server is told to stop.
            while (exchange.write(std::string(4096, ' ')) && !exchange.waitForStop(0ms)) { }
        },
        tls);
    // Called without the loader, which would turn the error into an empty result and hide its
    // code. The same address is then tried through the loader.
    const auto transport = VindalorLoader::httpTransport(client);
    try {
        transport({ QUrl(QString::fromStdString(endless.url("/feed.json"))), {} });
        ADD_FAILURE() << "the endless answer was taken";
    } catch (const URLError& error) {
        EXPECT_EQ(error.code(), URLError::Code::dataLengthExceedsMaximum);
    }
    EXPECT_FALSE(refresh(endless.url("/feed.json")).has_value());
}

} // namespace
} // namespace vellumbry::app
