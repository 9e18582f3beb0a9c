/*
 * Checks how version strings are ordered and which parts of an update feed survive reading. Two
 * helpers build the input: item makes one release entry and feed wraps the entries in a document,
 * whose bytes go straight to Appcast::read. The last test then picks an update among versions read
 * that way, so it relies on both reading and ordering. The tests share no state.
 */
#include "update-banner/updater/Appcast.h"
#include "update-banner/updater/VersionComparison.h"

#include <gtest/gtest.h>

namespace vellumbry::app {
namespace {

TEST(VersionComparison, ordersVersionsAsReleasesAreNumbered)
{
    // Numbers compare as numbers, so 1.10 is above 1.9, and missing parts count as zero, so 2
    // equals 2.0. The row with 21 and 20 digits holds values above 2^64, which 64-bit integers
    // couldn't tell apart correctly.
    const std::vector<std::tuple<QString, QString, std::strong_ordering>> cases {
        { "1.10", "1.9", std::strong_ordering::greater },
        { "2.0", "2.0.0", std::strong_ordering::equal },
        { "2.0", "2", std::strong_ordering::equal },
        { "2.0.1", "2.0", std::strong_ordering::greater },
        { "2.0b1", "2.0", std::strong_ordering::less },
        { "2.0b2", "2.0b1", std::strong_ordering::greater },
        { "2.0-rc1", "2.0-beta3", std::strong_ordering::greater },
        { "2.0.1", "2.0b1", std::strong_ordering::greater },
        { "01.002", "1.2", std::strong_ordering::equal },
        { "1.2", "1.2RC", std::strong_ordering::greater },
        { "v1.3", "1.2", std::strong_ordering::greater },
        { "100000000000000000000.1", "99999999999999999999.9", std::strong_ordering::greater },
    };
    for (const auto& [a, b, order] : cases) {
        EXPECT_EQ(compareVersions(a, b), order) << a.toStdString() << " vs " << b.toStdString();
        // Swapping the arguments must mirror the result. The inner choice turns the expected order
        // into -1, 0 or 1, and comparing 0 with it reverses it: greater becomes 1, and 0 <=> 1 is
        // less.
        EXPECT_EQ(compareVersions(b, a), 0 <=> (order == std::strong_ordering::equal ? 0 : (order < 0 ? -1 : 1)))
            << b.toStdString() << " vs " << a.toStdString();
    }
}

// Declares the appcast prefix on the root, so items can use it undeclared. An empty string gives a
// well-formed feed whose channel holds only a title.
QByteArray feed(const QString& items)
{
    return QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:appcast="https://wendlequay.com/xml/appcast"><channel><title>Vellumbry</title>%1</channel></rss>)")
        .arg(items)
        .toUtf8();
}

// The extra text goes in unescaped, as XML. One arg call fills all the placeholders, so a percent
// sign and digit inside extra isn't taken for another one.
QString item(const QString& version, const QString& extra = {}, const QString& link = "https://wendlequay.com/v/")
{
    return QStringLiteral(
        "<item><title>Vellumbry %1</title><link>%3%1</link><appcast:version>%1</appcast:version>%2</item>")
        .arg(version, extra, link);
}

TEST(Appcast, readsTheReleasesAndKeepsOnlyHTTPSLinks)
{
    // Four items go in and two come out: 1.4 falls away because its own link is plain http, the
    // last one because it has no version.
    const auto items = Appcast::read(
        feed(item("1.2",
                 "<description appcast:format=\"plain-text\">Fixes.</description>"
                 "<appcast:displayVersion>1.2 (Winter)</appcast:displayVersion>"
                 "<appcast:releaseNotesLink>http://wendlequay.com/notes</appcast:releaseNotesLink>"
                 "<appcast:fullReleaseNotesLink>https://wendlequay.com/all</appcast:fullReleaseNotesLink>"
                 "<appcast:critical/><other:thing xmlns:other=\"x\">ignored</other:thing>")
            + item("1.3", "<description><![CDATA[<p>New</p>]]></description><appcast:informationOnly/>")
            + item("1.4", {}, "http://wendlequay.com/v/") + "<item><link>https://wendlequay.com/x</link></item>"));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].version, QStringLiteral("1.2"));
    EXPECT_EQ(items[0].displayVersion, QStringLiteral("1.2 (Winter)"));
    EXPECT_EQ(items[0].releasePage, QUrl("https://wendlequay.com/v/1.2"));
    EXPECT_EQ(items[0].description, QStringLiteral("Fixes."));
    EXPECT_EQ(items[0].descriptionFormat, QStringLiteral("plain-text"));
    // A plain http link to the notes costs the item this field, not its place in the list.
    EXPECT_EQ(items[0].releaseNotesLink, std::nullopt);
    EXPECT_EQ(items[0].fullReleaseNotesLink, QUrl("https://wendlequay.com/all"));
    EXPECT_TRUE(items[0].critical);
    EXPECT_FALSE(items[0].informationOnly);
    EXPECT_EQ(items[1].displayVersion, QStringLiteral("1.3"));
    EXPECT_EQ(items[1].description, QStringLiteral("<p>New</p>"));
    EXPECT_EQ(items[1].descriptionFormat, std::nullopt);
    EXPECT_TRUE(items[1].informationOnly);
}

TEST(Appcast, aDocumentThatIsNotAWellFormedFeedIsAnError)
{
    // The sign-in page is well-formed but has the wrong root. The fourth input is a complete feed
    // followed by a second root, so the reader has to look past the first closing tag.
    for (const QByteArray& bytes : { QByteArray(), QByteArray("<html><body>Sign in</body></html>"),
             QByteArray("<rss><channel><item>"), feed(item("1.2")) + "<rss/>", QByteArray("{\"version\": 2}") })
        EXPECT_THROW(Appcast::read(bytes), AppcastError) << bytes.constData();
    EXPECT_TRUE(Appcast::read(feed({})).empty());
}

TEST(Appcast, anArchiveIsKeptOnlyWithAnHTTPSAddressALengthAChecksumAndASignature)
{
    // 64 hex digits decode to 32 bytes, each pair aa becoming 0xaa. The signature signs nothing,
    // which is enough here because reading is given no key.
    const QString sha256(64, u'a');
    const QString signature = QString::fromLatin1(QByteArray(64, '\x01').toBase64());
    const auto archive = [&](const QString& url, const QString& length, const QString& digest, const QString& signed_) {
        return QStringLiteral(R"(<appcast:archive url="%1" length="%2" sha256="%3" ed25519="%4"/>)")
            .arg(url, length, digest, signed_);
    };
    const QString https = QStringLiteral("https://wendlequay.com/v.tar.gz");
    const auto items = Appcast::read(feed(item("1.2", archive(https, "1234", sha256, signature))));
    ASSERT_EQ(items.size(), 1u);
    ASSERT_TRUE(items[0].archive.has_value());
    EXPECT_EQ(items[0].archive->url, QUrl(https));
    EXPECT_EQ(items[0].archive->length, 1234u);
    EXPECT_EQ(items[0].archive->sha256, QByteArray(32, '\xaa'));
    EXPECT_EQ(items[0].archive->ed25519, QByteArray(64, '\x01'));

    // Any part missing or malformed: the release is still offered, without an archive.
    const std::vector<QString> broken {
        archive(QStringLiteral("http://wendlequay.com/v.tar.gz"), "1234", sha256, signature),
        archive(https, "0", sha256, signature),
        archive(https, "-5", sha256, signature),
        archive(https, "12ab", sha256, signature),
        archive(https, "268435457", sha256, signature),
        archive(https, "1234", sha256.left(63), signature),
        archive(https, "1234", QString(64, u'g'), signature),
        archive(https, "1234", sha256, QString::fromLatin1(QByteArray(63, '\x01').toBase64())),
        archive(https, "1234", sha256, QStringLiteral("not base64!")),
        QStringLiteral("<appcast:archive/>"),
    };
    // Each element but the last spoils one attribute and keeps the other three valid, so a failure
    // points at a single check. The length 268435457 is 2^28 + 1.
    for (const QString& element : broken) {
        const auto kept = Appcast::read(feed(item("1.2", element)));
        ASSERT_EQ(kept.size(), 1u) << element.toStdString();
        EXPECT_EQ(kept[0].archive, std::nullopt) << element.toStdString();
    }
}

TEST(Appcast, theNewestUpdatePassesTheRunningAndTheSkippedVersion)
{
    const auto items = Appcast::read(feed(item("1.1") + item("1.3") + item("1.2")));
    EXPECT_EQ(Appcast::newestUpdate(items, "1.0", std::nullopt)->version, QStringLiteral("1.3"));
    EXPECT_EQ(Appcast::newestUpdate(items, "1.3", std::nullopt), std::nullopt);
    // Skipping 1.3 also holds back 1.2, although that is newer than the running 1.0: an update has
    // to be above both.
    EXPECT_EQ(Appcast::newestUpdate(items, "1.0", QStringLiteral("1.3")), std::nullopt);
    EXPECT_EQ(Appcast::newestUpdate(items, "1.0", QStringLiteral("1.2"))->version, QStringLiteral("1.3"));
}

} // namespace
} // namespace vellumbry::app
