/*
 * Checks what a VindalorList shows, where its first content comes from and what a refresh changes.
 * The filter is tested by itself through VindalorList::visibleApps. The other tests build lists
 * from the fixture's loader, which reads its cache from a temporary folder and answers requests
 * from memory while counting them. Lists in one test influence each other through that folder and
 * through the lastLoaded object they are all given, so the order in which they are created
 * matters.
 */
#include "VindalorKit/VindalorList.h"

#include "base/AtomicFile.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>

namespace vellumbry::app {
namespace {

// Builds the entry directly, without decoding, so a test can use an id such as "Vellumbry", which
// the feed rules refuse for its capital.
VindalorEntry entry(const QString& id, const QString& url, std::optional<QString> bundleId = std::nullopt)
{
    return { id, QStringLiteral("Name"), QStringLiteral("Detail."), QStringLiteral("doc"), QStringLiteral("blue"), url,
        std::move(bundleId), std::nullopt };
}

// The ids must be distinct and valid as feed ids, because the loader decodes these bytes with the
// usual rules.
QByteArray feedOf(const QStringList& ids)
{
    QJsonArray apps;
    for (const QString& id : ids)
        apps.append(QJsonObject { { "id", id }, { "name", "App " + id }, { "detail", "Does a thing." },
            { "symbol", "doc" }, { "tint", "blue" }, { "url", "https://wendlequay.com/" + id } });
    return QJsonDocument(QJsonObject { { "schema", 1 }, { "apps", apps } }).toJson();
}

// Keeps the order of the entries, so the comparisons check the order of the list too.
QStringList idsOf(const std::vector<VindalorEntry>& apps)
{
    QStringList ids;
    for (const auto& app : apps)
        ids.append(app.id);
    return ids;
}

TEST(VindalorList, leavesOutThisAppAndInAStoreBuildEveryLinkOutsideTheStore)
{
    const std::vector<VindalorEntry> apps {
        entry("vellumbry", "https://wendlequay.com/vellumbry"),
        entry("Vellumbry", "https://wendlequay.com/other"),
        entry("renamed", "https://wendlequay.com/renamed", "app.vellumbry.Vellumbry"),
        entry("store", "https://APPS.APPLE.COM/app/id1"),
        entry("shop", "https://shop.lemonsqueezy.com/x"),
    };
    // The first entry goes because its id is this app's, and "renamed" because its bundle id is.
    // "Vellumbry" stays: ids are compared with their case.
    const auto direct = VindalorConfig::make("vellumbry", std::nullopt, true, "app.vellumbry.Vellumbry", false);
    EXPECT_EQ(idsOf(VindalorList::visibleApps(apps, direct)), QStringList({ "Vellumbry", "store", "shop" }));
    // With no source given, the app's own id becomes the campaign source.
    EXPECT_EQ(direct.utmSource, QStringLiteral("vellumbry"));

    // Without a bundle id of its own the app can be recognised only by id, so "renamed" stays in
    // the list.
    const auto withoutBundleID = VindalorConfig::make("vellumbry", "src", true, std::nullopt, false);
    EXPECT_EQ(idsOf(VindalorList::visibleApps(apps, withoutBundleID)),
        QStringList({ "Vellumbry", "renamed", "store", "shop" }));

    // The third argument is false for a store build. Only the App Store link is left, and its host
    // is recognised in capitals.
    const auto store = VindalorConfig::make("vellumbry", std::nullopt, false, std::nullopt, false);
    EXPECT_EQ(idsOf(VindalorList::visibleApps(apps, store)), QStringList({ "store" }));
}

class VindalorListModel : public ::testing::Test {
protected:
    // The bundled bytes are copied into the closure, but the transport keeps a pointer to the
    // fixture, so a loader must not outlive the test. The answer repeats the requested URL, as
    // when no redirect took place, and reads networkFeed at the time of the request.
    VindalorLoader loader(std::optional<QByteArray> bundled)
    {
        return VindalorLoader(
            { VindalorFeedSource::primary() }, folder.path(), [bundled] { return bundled; },
            std::chrono::system_clock::now,
            [this](const VindalorLoader::Request& request) {
                ++requests;
                return VindalorLoader::Answer { 200, request.url, {}, networkFeed };
            });
    }
    void writeCache(const QByteArray& bytes)
    {
        writeFileAtomically(folder.path() / VindalorLoader::cacheFileName, bytes.toStdString());
    }
    VindalorConfig config(bool allowsNetwork) const
    {
        return VindalorConfig::make("vellumbry", std::nullopt, true, std::nullopt, allowsNetwork);
    }

    vellumbry::testing::TempDir folder;
    // Handed to every list; the last constructor argument decides whether a list starts from it.
    std::shared_ptr<VindalorLastLoaded> lastLoaded = std::make_shared<VindalorLastLoaded>();
    QByteArray networkFeed = feedOf({ "fresh" });
    // Atomic, so that counting stays correct if a refresh runs the transport on another thread.
    std::atomic<int> requests = 0;
};

TEST_F(VindalorListModel, startsFromTheCacheElseTheShippedCopyElseEmpty)
{
    VindalorList empty(config(false), loader(std::nullopt), lastLoaded, true);
    EXPECT_TRUE(empty.apps().empty());
    EXPECT_EQ(empty.source(), VindalorSource::none);

    // Both entries are in the shipped feed, but the list leaves out the app's own.
    VindalorList shipped(config(false), loader(feedOf({ "vellumbry", "quillmark" })), lastLoaded, false);
    EXPECT_EQ(idsOf(shipped.apps()), QStringList({ "quillmark" }));
    EXPECT_EQ(shipped.source(), VindalorSource::bundled);

    writeCache(feedOf({ "cached" }));
    // Both copies are valid here, and the cache wins over the shipped one.
    VindalorList cached(config(false), loader(feedOf({ "quillmark" })), lastLoaded, false);
    EXPECT_EQ(idsOf(cached.apps()), QStringList({ "cached" }));
    EXPECT_EQ(cached.source(), VindalorSource::cache);
}

TEST_F(VindalorListModel, aSharingListStartsFromTheLastLoadedFeedWithoutReadingFiles)
{
    writeCache(feedOf({ "cached" }));
    VindalorList first(config(false), loader(std::nullopt), lastLoaded, true);
    // With the file gone and nothing bundled, the second list can get "cached" only from what the
    // first one left in lastLoaded. The list that does not share finds nothing.
    std::filesystem::remove(folder.path() / VindalorLoader::cacheFileName);

    VindalorList second(config(false), loader(std::nullopt), lastLoaded, true);
    EXPECT_EQ(idsOf(second.apps()), QStringList({ "cached" }));
    EXPECT_EQ(second.source(), VindalorSource::cache);
    VindalorList alone(config(false), loader(std::nullopt), lastLoaded, false);
    EXPECT_TRUE(alone.apps().empty());
}

TEST_F(VindalorListModel, withoutTheNetworkARefreshStartsNothing)
{
    VindalorList list(config(false), loader(feedOf({ "quillmark" })), lastLoaded, true);
    QSignalSpy changed(&list, &VindalorList::appsChanged);
    list.refresh();
    EXPECT_FALSE(list.isRefreshing());
    // Delivers signals that may have been queued, so that a late change would be counted before
    // the checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(requests.load(), 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(list.source(), VindalorSource::bundled);
}

TEST_F(VindalorListModel, aRefreshThatBringsAFeedShowsItAndLaterListsFindItCached)
{
    VindalorList list(config(true), loader(feedOf({ "quillmark" })), lastLoaded, false);
    QSignalSpy finished(&list, &VindalorList::refreshFinished);
    list.refresh();
    list.refresh(); // under way already
    // Both calls lead to one finished signal and one request, since the second joins no queue and
    // starts no refresh of its own.
    ASSERT_TRUE(testing::waitFor([&] { return finished.count() == 1; }));
    EXPECT_EQ(requests.load(), 1);
    EXPECT_EQ(idsOf(list.apps()), QStringList({ "fresh" }));
    EXPECT_EQ(list.source(), VindalorSource::network);

    // This list has neither network nor shipped copy, so "fresh" must have been kept by the
    // refresh. Its source is cache, although the list that fetched the feed says network.
    VindalorList later(config(false), loader(std::nullopt), lastLoaded, true);
    EXPECT_EQ(idsOf(later.apps()), QStringList({ "fresh" }));
    EXPECT_EQ(later.source(), VindalorSource::cache);

    // Fresh for a day: the next refresh asks nothing and changes nothing.
    list.refresh();
    // A refresh that finds nothing due still reports that it finished, so the signal can be waited
    // for even when no request is made.
    ASSERT_TRUE(testing::waitFor([&] { return finished.count() == 2; }));
    EXPECT_EQ(requests.load(), 1);
    EXPECT_EQ(list.source(), VindalorSource::network);
}

} // namespace
} // namespace vellumbry::app
