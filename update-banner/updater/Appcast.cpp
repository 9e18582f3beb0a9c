/*
 * Turns the update feed's XML into a list of releases and picks the one to offer. read() walks
 * down to the items, readItem() collects the raw texts of each, and itemOf() checks them: an item
 * without a usable version or https release page is dropped, while a bad optional link or archive
 * is left out and the item stays. Broken XML refuses the whole feed, so a partial list is never
 * returned. newestUpdate() then compares versions, whatever order the feed lists them in.
 */
#include "Appcast.h"

#include "VersionComparison.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>

namespace vellumbry::app::Appcast {

namespace {

std::optional<QUrl> httpsLink(const QString& text)
{
    // The text may have line breaks around it in the feed, hence the trimming; strict mode rejects
    // malformed addresses that the tolerant mode would repair.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

// <appcast:archive url length sha256 ed25519/>; none when any of them is missing or malformed.
std::optional<AppcastArchive> archiveOf(const QXmlStreamAttributes& attributes)
{
    const auto url = httpsLink(attributes.value(QStringLiteral("url")).toString());
    bool isNumber = false;
    const QString lengthText = attributes.value(QStringLiteral("length")).toString();
    const qulonglong length = lengthText.toULongLong(&isNumber);
    const QString sha256Text = attributes.value(QStringLiteral("sha256")).toString();
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    // Without the abort option stray characters would be skipped; with it they make the result
    // test false below.
    const auto signature = QByteArray::fromBase64Encoding(
        attributes.value(QStringLiteral("ed25519")).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // toULongLong() alone would also accept " 12" or "+12"; only plain digits are wanted.
    const bool digits = !lengthText.isEmpty()
        && std::all_of(lengthText.begin(), lengthText.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    // A length of exactly maxArchiveSize still passes. The 64 hex digits become 32 bytes, and an
    // Ed25519 signature is 64 bytes long.
    if (!url || !isNumber || !digits || length == 0 || length > maxArchiveSize || !hex.match(sha256Text).hasMatch()
        || !signature || signature.decoded.size() != 64)
        return std::nullopt;
    return AppcastArchive { *url, length, QByteArray::fromHex(sha256Text.toLatin1()), signature.decoded };
}

// The unchecked contents of one item. A repeated element replaces the earlier one, so a malformed
// second archive takes away a good first one.
struct ItemFields {
    QString version;
    QString displayVersion;
    QString link;
    std::optional<QString> description;
    std::optional<QString> descriptionFormat;
    std::optional<QString> releaseNotesLink;
    std::optional<QString> fullReleaseNotesLink;
    bool critical = false;
    bool informationOnly = false;
    std::optional<AppcastArchive> archive;
};

std::optional<AppcastItem> itemOf(const ItemFields& fields)
{
    const QString version = fields.version.trimmed();
    const auto releasePage = httpsLink(fields.link);
    if (!isVersion(version) || !releasePage)
        return std::nullopt;
    AppcastItem item;
    item.version = version;
    // A display version of only spaces counts as missing: with version "1.2" the user then reads
    // "1.2".
    item.displayVersion = fields.displayVersion.trimmed().isEmpty() ? version : fields.displayVersion.trimmed();
    item.releasePage = *releasePage;
    item.description = fields.description;
    item.descriptionFormat = fields.descriptionFormat;
    if (fields.releaseNotesLink)
        item.releaseNotesLink = httpsLink(*fields.releaseNotesLink);
    if (fields.fullReleaseNotesLink)
        item.fullReleaseNotesLink = httpsLink(*fields.fullReleaseNotesLink);
    item.critical = fields.critical;
    item.informationOnly = fields.informationOnly;
    item.archive = fields.archive;
    return item;
}

// Reads one <item>; the reader stands on its start and ends on its end.
ItemFields readItem(QXmlStreamReader& reader)
{
    const QString ours = QString::fromLatin1(namespaceURI);
    ItemFields fields;
    // Each branch must consume its element up to the end tag. Otherwise the next call would step
    // into its children, and the loop would stop at that element's end instead of the item's.
    while (reader.readNextStartElement()) {
        const auto name = reader.name();
        // Comparing the namespace rather than the prefix lets a feed choose its own prefix, and
        // keeps a foreign element called "link" or "description" from being taken for the RSS one.
        const bool isOurs = reader.namespaceUri() == ours;
        const bool isRSS = reader.namespaceUri().isEmpty();
        if (isRSS && name == u"link") {
            fields.link = reader.readElementText();
        } else if (isRSS && name == u"description") {
            // The attributes have to be read first, since reading the text moves the reader past
            // the start tag.
            const QString format = reader.attributes().value(ours, QStringLiteral("format")).toString();
            if (!format.isEmpty())
                fields.descriptionFormat = format;
            // Child elements are allowed here, so notes with unescaped markup keep their text but
            // lose the tags. In the other text fields a child element is a read error, which
            // refuses the feed.
            fields.description = reader.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (isOurs && name == u"version") {
            fields.version = reader.readElementText();
        } else if (isOurs && name == u"displayVersion") {
            fields.displayVersion = reader.readElementText();
        } else if (isOurs && name == u"releaseNotesLink") {
            fields.releaseNotesLink = reader.readElementText();
        } else if (isOurs && name == u"fullReleaseNotesLink") {
            fields.fullReleaseNotesLink = reader.readElementText();
        } else if (isOurs && name == u"critical") {
            // The element's presence is what counts; its content is skipped.
            fields.critical = true;
            reader.skipCurrentElement();
        } else if (isOurs && name == u"archive") {
            fields.archive = archiveOf(reader.attributes());
            reader.skipCurrentElement();
        } else if (isOurs && name == u"informationOnly") {
            fields.informationOnly = true;
            reader.skipCurrentElement();
        } else {
            reader.skipCurrentElement();
        }
    }
    return fields;
}

} // namespace

std::vector<AppcastItem> read(const QByteArray& document)
{
    QXmlStreamReader reader(document);
    std::vector<AppcastItem> items;
    if (!reader.readNextStartElement() || reader.name() != u"rss")
        throw AppcastError("The update feed isn’t an RSS feed.");
    while (reader.readNextStartElement()) {
        if (reader.name() != u"channel") {
            reader.skipCurrentElement();
            continue;
        }
        while (reader.readNextStartElement()) {
            if (reader.name() != u"item") {
                reader.skipCurrentElement();
                continue;
            }
            if (auto item = itemOf(readItem(reader)))
                items.push_back(std::move(*item));
        }
    }
    // Anything after the root is read too, so that a document broken at its end is refused.
    while (!reader.atEnd())
        reader.readNext();
    // A read error makes readNextStartElement() return false, which ends the loops above as if the
    // feed were finished. Only this check tells the two apart, so it must come before the items
    // are returned.
    if (reader.hasError())
        throw AppcastError("The update feed couldn’t be read: " + reader.errorString().toStdString());
    return items;
}

std::optional<AppcastItem> newestUpdate(
    const std::vector<AppcastItem>& items, const QString& currentVersion, const std::optional<QString>& skippedVersion)
{
    const AppcastItem* newest = nullptr;
    for (const AppcastItem& item : items) {
        if (compareVersions(item.version, currentVersion) <= 0)
            continue;
        // With 1.2 running and 1.3 skipped, a feed of 1.2, 1.3 and 1.4 offers 1.4; without the 1.4
        // it offers nothing.
        if (skippedVersion && compareVersions(item.version, *skippedVersion) <= 0)
            continue;
        // Of two items with equal versions the first in the feed stays.
        if (newest == nullptr || compareVersions(item.version, newest->version) > 0)
            newest = &item;
    }
    if (newest == nullptr)
        return std::nullopt;
    return *newest;
}

} // namespace vellumbry::app::Appcast
