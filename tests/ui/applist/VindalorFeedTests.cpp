/*
 * Checks how feed bytes become a VindalorFeed, and which bytes are refused with which error. The
 * entry tests start from an entry that passes, change it, wrap it with document() and hand it to
 * VindalorLoader::decode, so that a refusal can be traced to the change. Refusals are compared as
 * whole VindalorError values, with the schema, count or message they carry. The link rules are
 * tried directly on VindalorValidator and VindalorEntry, without a document, and the last test
 * decodes the feed that ships with the app.
 */
#include "VindalorKit/VindalorLoader.h"
#include "VindalorKit/VindalorValidator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

namespace vellumbry::app {
namespace {

// Has to satisfy every entry rule, or the tests that alter one field would fail for another
// reason. The link is built from the id passed in, so a test that replaces the id afterwards
// leaves a valid link behind.
QJsonObject validEntry(const QString& id = QStringLiteral("quillmark"))
{
    return QJsonObject {
        { "id", id },
        { "name", "Quillmark" },
        { "detail", "Markdown notes in plain files." },
        { "symbol", "doc.text" },
        { "tint", "orange" },
        { "url", "https://wendlequay.com/" + id },
    };
}

QByteArray document(const QJsonArray& apps, int schema = 1)
{
    return QJsonDocument(QJsonObject { { "schema", schema }, { "apps", apps } }).toJson();
}

// Returns the refusal by value so that callers can compare it with EXPECT_EQ. When nothing is
// thrown, ADD_FAILURE has already failed the test, and the notJSON returned then only gives the
// function a result: a caller that expects notJSON still fails. An exception of another type is
// not caught here and fails the test as well.
VindalorError decodeError(const QByteArray& bytes, int maxApps = 200)
{
    try {
        VindalorLoader::decode(bytes, maxApps);
    } catch (const VindalorError& error) {
        return error;
    }
    ADD_FAILURE() << "the feed was accepted";
    return VindalorError::notJSON();
}

// The change is applied to a fresh copy each time, so cases cannot affect one another.
VindalorError entryError(const std::function<void(QJsonObject&)>& change)
{
    QJsonObject entry = validEntry();
    change(entry);
    return decodeError(document({ entry }));
}

TEST(VindalorFeed, readsAValidFeedWithItsOptionalFields)
{
    QJsonObject entry = validEntry();
    entry["bundleId"] = "com.wendlequay.Quillmark";
    entry["localized"] = QJsonObject { { "es", QJsonObject { { "detail", "Notas." } } } };
    // A key the decoder does not know must not cause a refusal, whatever type its value has.
    entry["unknownKey"] = QJsonArray { 1, 2 };
    QJsonObject withNull = validEntry(QStringLiteral("tallyport"));
    // An explicit null counts as a missing bundle id, unlike an empty string, which is refused as
    // invalid.
    withNull["bundleId"] = QJsonValue::Null;

    const VindalorFeed feed = VindalorLoader::decode(document({ entry, withNull }), 200);
    ASSERT_EQ(feed.apps.size(), 2u);
    EXPECT_EQ(feed.apps[0].bundleId, QStringLiteral("com.wendlequay.Quillmark"));
    EXPECT_EQ(feed.apps[0].localizedDetail("es"), QStringLiteral("Notas."));
    // The Spanish block has only a detail, so the name falls back to the entry's own. German has
    // no block at all, and its detail falls back in the same way.
    EXPECT_EQ(feed.apps[0].localizedName("es"), QStringLiteral("Quillmark"));
    EXPECT_EQ(feed.apps[0].localizedDetail("de"), QStringLiteral("Markdown notes in plain files."));
    EXPECT_FALSE(feed.apps[1].bundleId.has_value());
}

TEST(VindalorFeed, theSizeIsCheckedBeforeAnythingIsParsed)
{
    // Padded with spaces after the object: still JSON, and exactly the limit.
    QByteArray exact = document({ validEntry() });
    // Adds as many spaces as are left up to the limit, so the total is exactly maxDocumentSize
    // whatever length the JSON has.
    exact.append(QByteArray(static_cast<qsizetype>(VindalorValidator::maxDocumentSize) - exact.size(), ' '));
    EXPECT_NO_THROW(VindalorLoader::decode(exact, 200));
    // One more space is still valid JSON, so only the size can be the reason for the refusal.
    EXPECT_EQ(decodeError(exact + " "), VindalorError::tooLarge());
    // These bytes are no JSON either. Getting tooLarge rather than notJSON shows that the size
    // check comes first.
    EXPECT_EQ(decodeError(QByteArray(static_cast<qsizetype>(VindalorValidator::maxDocumentSize) + 1, '!')),
        VindalorError::tooLarge());
}

TEST(VindalorFeed, documentsOutOfShapeAreNotJSON)
{
    QJsonObject wrongType = validEntry();
    wrongType["name"] = 5;
    QJsonObject missingURL = validEntry();
    missingURL.remove("url");
    // In order: no bytes, an array at the root, no apps, a schema that is not whole, a schema
    // given as a string, a name that is a number, an entry without its link, and JSON that is cut
    // off. A missing or mistyped field in one entry therefore refuses the document as notJSON, not
    // as an invalid entry.
    for (const QByteArray& bytes : { QByteArray(), QByteArray("[]"), QByteArray("{\"schema\":1}"),
             QByteArray("{\"schema\":1.5,\"apps\":[]}"), QByteArray("{\"schema\":\"1\",\"apps\":[]}"),
             document({ wrongType }), document({ missingURL }), QByteArray("{\"schema\":1,\"apps\":[") })
        EXPECT_EQ(decodeError(bytes), VindalorError::notJSON()) << bytes.constData();
}

TEST(VindalorFeed, schemaComesBeforeTheCountAndTheCountHasLimits)
{
    // This document is wrong twice, with schema 2 and no apps, and the schema is what gets
    // reported.
    EXPECT_EQ(decodeError(document({}, 2)), VindalorError::schema(2));
    EXPECT_EQ(decodeError(document({})), VindalorError::count(0));

    const QJsonArray two { validEntry("a"), validEntry("b") };
    // A limit below one acts as a limit of one: a single entry passes, and two are refused with
    // the count that was found.
    for (const int below : { 0, -3 }) {
        EXPECT_NO_THROW(VindalorLoader::decode(document({ validEntry("a") }), below));
        EXPECT_EQ(decodeError(document(two), below), VindalorError::count(2));
    }
    // The ids have to differ, since a repeated id is refused on its own account. The same 61
    // entries fail under a limit of 60 and pass under 61, so the limit itself is allowed.
    QJsonArray sixtyOne;
    for (int index = 0; index < 61; ++index)
        sixtyOne.append(validEntry(QStringLiteral("app-%1").arg(index)));
    EXPECT_EQ(decodeError(document(sixtyOne), 60), VindalorError::count(61));
    EXPECT_NO_THROW(VindalorLoader::decode(document(sixtyOne), 61));
}

TEST(VindalorFeed, eachRuleOfAnEntryHasItsMessage)
{
    // One character over the longest id. The expected message holds only the first 60, so an
    // overlong id is cut before it is quoted.
    const QString sixtyOne(61, u'a');
    struct Case {
        const char* what;
        std::function<void(QJsonObject&)> change;
        QString message;
    };
    // Problems with the id quote the offending id; the other messages name the field and the
    // entry's id, which stays quillmark because those cases leave it alone.
    const std::vector<Case> cases {
        { "id starting with -", [](QJsonObject& e) { e["id"] = "-x"; }, "id -x" },
        { "id in capitals", [](QJsonObject& e) { e["id"] = "Quill"; }, "id Quill" },
        { "id with a space", [](QJsonObject& e) { e["id"] = "a b"; }, "id a b" },
        { "id not ASCII", [](QJsonObject& e) { e["id"] = "café"; }, "id café" },
        { "id of 61", [&](QJsonObject& e) { e["id"] = sixtyOne; }, "id " + QString(60, u'a') },
        { "bundle id with _", [](QJsonObject& e) { e["bundleId"] = "com.x_y"; }, "bundleId of quillmark" },
        { "bundle id of 101", [](QJsonObject& e) { e["bundleId"] = QString(101, u'A'); }, "bundleId of quillmark" },
        { "empty bundle id", [](QJsonObject& e) { e["bundleId"] = ""; }, "bundleId of quillmark" },
        { "name of 41", [](QJsonObject& e) { e["name"] = QString(41, u'n'); }, "name of quillmark" },
        { "name of spaces", [](QJsonObject& e) { e["name"] = "   "; }, "name of quillmark" },
        { "name with a line feed", [](QJsonObject& e) { e["name"] = "a\nb"; }, "name of quillmark" },
        { "name with a tab", [](QJsonObject& e) { e["name"] = "a\tb"; }, "name of quillmark" },
        { "name with a zero-width joiner", [](QJsonObject& e) { e["name"] = "a\u200Db"; }, "name of quillmark" },
        { "name with a private-use character", [](QJsonObject& e) { e["name"] = "a\uE000"; }, "name of quillmark" },
        { "detail of 121", [](QJsonObject& e) { e["detail"] = QString(121, u'd'); }, "detail of quillmark" },
        { "detail with a line separator", [](QJsonObject& e) { e["detail"] = "a\u2028b"; }, "detail of quillmark" },
        { "symbol in capitals", [](QJsonObject& e) { e["symbol"] = "Doc"; }, "symbol of quillmark" },
        { "symbol with a space", [](QJsonObject& e) { e["symbol"] = "doc text"; }, "symbol of quillmark" },
        { "empty symbol", [](QJsonObject& e) { e["symbol"] = ""; }, "symbol of quillmark" },
        { "tint with a capital", [](QJsonObject& e) { e["tint"] = "Red"; }, "tint of quillmark" },
        { "http link", [](QJsonObject& e) { e["url"] = "http://wendlequay.com/q"; }, "url of quillmark" },
        { "language in capitals",
            [](QJsonObject& e) {
                // The block is empty, which is accepted under "es", so the refusal is about the
                // language code.
                e["localized"] = QJsonObject { { "ES", QJsonObject {} } };
            },
            "language of quillmark" },
        { "language of three",
            [](QJsonObject& e) {
                e["localized"] = QJsonObject { { "spa", QJsonObject {} } };
            },
            "language of quillmark" },
        { "language with a digit",
            [](QJsonObject& e) {
                e["localized"] = QJsonObject { { "e1", QJsonObject {} } };
            },
            "language of quillmark" },
        { "localized name of 41",
            [](QJsonObject& e) {
                // Translated texts keep the limits of the originals, here 40 characters for a
                // name, and the message puts the language before the field.
                e["localized"] = QJsonObject { { "es", QJsonObject { { "name", QString(41, u'n') } } } };
            },
            "es name of quillmark" },
        { "localized detail with a tab",
            [](QJsonObject& e) {
                e["localized"] = QJsonObject { { "es", QJsonObject { { "detail", "a\tb" } } } };
            },
            "es detail of quillmark" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(entryError(c.change), VindalorError::invalid(c.message)) << c.what;
}

TEST(VindalorFeed, entriesAtTheirLimitsPass)
{
    // The accepted side of the limits tested above: 60 for an id, 40 for a name, 120 for a detail
    // and 100 for a bundle id. The accented name is 41 UTF-16 units long, so a check on
    // QString::size() would refuse it.
    const std::vector<std::function<void(QJsonObject&)>> changes {
        [](QJsonObject& e) { e["id"] = "a-"; },
        [](QJsonObject& e) { e["id"] = "a--b"; },
        [](QJsonObject& e) { e["id"] = QString(60, u'a'); },
        [](QJsonObject& e) { e["name"] = QString(40, u'n'); },
        // 40 characters as a person reads them: a letter and a combining accent count once.
        [](QJsonObject& e) { e["name"] = QString(40, u'n').replace(0, 1, QStringLiteral("e\u0301")); },
        [](QJsonObject& e) { e["detail"] = QString(120, u'd'); },
        [](QJsonObject& e) { e["symbol"] = "doc.text.2"; },
        [](QJsonObject& e) { e["bundleId"] = QString(100, u'A'); },
        [](QJsonObject& e) {
            // A language may be present without translating anything.
            e["localized"] = QJsonObject { { "es", QJsonObject {} } };
        },
    };
    for (std::size_t index = 0; index < changes.size(); ++index) {
        QJsonObject entry = validEntry();
        changes[index](entry);
        // The changes carry no label, so the index tells which one failed.
        EXPECT_NO_THROW(VindalorLoader::decode(document({ entry }), 200)) << "case " << index;
    }
}

TEST(VindalorFeed, aRepeatedIDBlamesTheSecondEntry)
{
    // The names differ, which does not make the repeated id acceptable.
    QJsonObject second = validEntry("quillmark");
    second["name"] = "Other";
    EXPECT_EQ(decodeError(document({ validEntry("quillmark"), second })),
        VindalorError::invalid(QStringLiteral("duplicate id quillmark")));
}

TEST(VindalorFeed, linksMustBeHTTPSToAnAllowedHostWithNothingExtra)
{
    const std::vector<std::pair<QString, bool>> links {
        { "https://wendlequay.com/quillmark", true },
        { "https://www.wendlequay.com/quillmark", true },
        { "https://WENDLEQUAY.COM/quillmark", true },
        { "https://apps.apple.com/app/id1", true },
        { "https://lemonsqueezy.com/", true },
        { "https://shop.lemonsqueezy.com/q", true },
        { "https://a.b.lemonsqueezy.com/q", true },
        { "http://wendlequay.com/quillmark", false },
        { "HTTPS://wendlequay.com/quillmark", false },
        { "https://apps.apple.com/app/id1?mt=12", false },
        { "https://wendlequay.com/q#top", false },
        { "https://wendlequay.com:443/q", false },
        { "https://user@wendlequay.com/q", false },
        { "https://user:pw@wendlequay.com/q", false },
        { "https://.lemonsqueezy.com/q", false },
        { "https://evillemonsqueezy.com/q", false },
        { "https://wendlequay.com.evil.example/q", false },
        { "https://wendlequay.com/a b", false },
        { "https://wendlequay.com/a\u00A0b", false },
        { "https:///path", false },
        { "https://wendlequay.com/" + QString(200 - 23, u'a'), true },
        { "https://wendlequay.com/" + QString(201 - 23, u'a'), false },
    };
    for (const auto& [link, allowed] : links)
        EXPECT_EQ(VindalorValidator::isAllowedURL(link), allowed) << link.toStdString();
}

TEST(VindalorFeed, linksOfTheMakerSiteCarryTheCampaign)
{
    VindalorEntry maker;
    maker.url = QStringLiteral("https://wendlequay.com/quillmark");
    EXPECT_EQ(maker.link(QStringLiteral("vellumbry")),
        QUrl(QStringLiteral(
            "https://wendlequay.com/quillmark?utm_source=vellumbry&utm_medium=mac-app&utm_campaign=vindalor")));
    // A source with a capital, a leading hyphen or no text gives the plain link, without any
    // campaign parameters.
    for (const QString& source : { QStringLiteral("Vellumbry"), QStringLiteral("-x"), QString() })
        EXPECT_EQ(maker.link(source), QUrl(maker.url)) << source.toStdString();

    VindalorEntry store;
    store.url = QStringLiteral("https://apps.apple.com/app/id1");
    EXPECT_TRUE(store.isAppStoreLink());
    EXPECT_FALSE(store.isMakerSiteLink());
    // A usable source changes nothing here, because the campaign goes only on links to the maker's
    // site.
    EXPECT_EQ(store.link(QStringLiteral("vellumbry")), QUrl(store.url));
}

TEST(VindalorFeed, theShippedCopyIsAValidFeed)
{
    const auto bytes = VindalorLoader::bundledFeedData();
    ASSERT_TRUE(bytes.has_value());
    // Decoding throws on an invalid feed, which fails the test, so editing the shipped copy has to
    // respect all the rules above.
    const VindalorFeed feed = VindalorLoader::decode(*bytes, VindalorLoader::localMaxApps);
    EXPECT_GE(feed.apps.size(), 2u);
}

} // namespace
} // namespace vellumbry::app
