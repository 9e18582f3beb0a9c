/*
 * Turns the bytes of a feed document into typed entries and answers questions about an entry's
 * link and texts. Reading goes down from the root object, one reader per level, and a value of the
 * wrong type throws OutOfShape, which readVindalorFeed turns into a VindalorError. Only the shape
 * is judged here; the rules on content are VindalorValidator's, and the loader applies them to the
 * feed it gets back.
 */
#include "VindalorFeed.h"

#include "VindalorValidator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace vellumbry::app {

namespace {

// Thrown inside the reader for any shape it can't use; the caller turns it into notJSON.
struct OutOfShape { };

// Only the type is checked, so an empty string passes; a missing key reads as undefined and is
// refused.
QString requiredString(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        throw OutOfShape {};
    return value.toString();
}

// Absent and null both give no value, but a value of another type, such as 5, refuses the whole
// document instead of being dropped.
std::optional<QString> optionalString(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw OutOfShape {};
    return value.toString();
}

QJsonObject objectOf(const QJsonValue& value)
{
    if (!value.isObject())
        throw OutOfShape {};
    return value.toObject();
}

// An integer written as a JSON number: 1 and 1.0 are one, 1.5 is not an integer.
std::int64_t requiredInteger(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        throw OutOfShape {};
    const double number = value.toDouble();
    // The limit is 2 to the 53rd power, up to which a double holds every integer exactly; it also
    // keeps the cast below in range. So 200.0 passes, while 1.5 fails the trunc comparison.
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9007199254740992.0)
        throw OutOfShape {};
    return static_cast<std::int64_t>(number);
}

VindalorEntry::Localized readLocalized(const QJsonValue& value)
{
    const QJsonObject object = objectOf(value);
    return { optionalString(object, QStringLiteral("name")), optionalString(object, QStringLiteral("detail")) };
}

VindalorEntry readEntry(const QJsonValue& value)
{
    const QJsonObject object = objectOf(value);
    VindalorEntry entry;
    entry.id = requiredString(object, QStringLiteral("id"));
    entry.name = requiredString(object, QStringLiteral("name"));
    entry.detail = requiredString(object, QStringLiteral("detail"));
    entry.symbol = requiredString(object, QStringLiteral("symbol"));
    entry.tint = requiredString(object, QStringLiteral("tint"));
    entry.url = requiredString(object, QStringLiteral("url"));
    entry.bundleId = optionalString(object, QStringLiteral("bundleId"));
    const QJsonValue localized = object.value(QStringLiteral("localized"));
    // An empty object yields an empty map, which the entry's comparison tells apart from no map at
    // all.
    if (!localized.isUndefined() && !localized.isNull()) {
        const QJsonObject languages = objectOf(localized);
        std::map<QString, VindalorEntry::Localized> texts;
        for (auto pair = languages.begin(); pair != languages.end(); ++pair)
            texts.emplace(pair.key(), readLocalized(pair.value()));
        entry.localized = std::move(texts);
    }
    return entry;
}

QUrl parsedLink(const QString& link)
{
    return QUrl(link, QUrl::StrictMode);
}

// Compares whole host names in lower case, so the given hosts must be in lower case too, and a
// subdomain doesn't match its parent. A link that doesn't parse or has no host matches nothing.
bool hostIs(const QString& link, const std::vector<QString>& hosts)
{
    const QUrl url = parsedLink(link);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString host = url.host().toLower();
    return std::find(hosts.begin(), hosts.end(), host) != hosts.end();
}

} // namespace

// The base class is built before the members, so it reads the message before that is moved into
// message_.
VindalorError::VindalorError(Kind kind, std::int64_t found, QString message)
    : std::runtime_error(message.isEmpty() ? "The app-list feed was refused." : message.toStdString())
    , kind_(kind)
    , found_(found)
    , message_(std::move(message))
{
}

VindalorError VindalorError::schema(std::int64_t found)
{
    return { Kind::schema, found, {} };
}
VindalorError VindalorError::count(std::int64_t found)
{
    return { Kind::count, found, {} };
}
VindalorError VindalorError::invalid(const QString& message)
{
    return { Kind::invalid, 0, message };
}
VindalorError VindalorError::tooLarge()
{
    return { Kind::tooLarge, 0, {} };
}
VindalorError VindalorError::notJSON()
{
    return { Kind::notJSON, 0, {} };
}

VindalorFeed readVindalorFeed(const QByteArray& document)
{
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(document, &error);
    if (error.error != QJsonParseError::NoError || !parsed.isObject())
        throw VindalorError::notJSON();
    try {
        const QJsonObject root = parsed.object();
        VindalorFeed feed;
        feed.schema = requiredInteger(root, QStringLiteral("schema"));
        const QJsonValue apps = root.value(QStringLiteral("apps"));
        if (!apps.isArray())
            throw OutOfShape {};
        // One entry out of shape discards the whole feed, including the entries already read.
        for (const QJsonValue& entry : apps.toArray())
            feed.apps.push_back(readEntry(entry));
        return feed;
    } catch (const OutOfShape&) {
        // The loader catches VindalorError around its decoding; OutOfShape has no base class and
        // would slip past that.
        throw VindalorError::notJSON();
    }
}

bool VindalorEntry::isAppStoreLink() const
{
    return hostIs(url, { QString::fromLatin1(VindalorValidator::appStoreHost) });
}

bool VindalorEntry::isMakerSiteLink() const
{
    const QString maker = QString::fromLatin1(VindalorValidator::makerHost);
    return hostIs(url, { maker, QStringLiteral("www.") + maker });
}

QString VindalorEntry::localizedName(const QString& language) const
{
    // The default is used when there is no map, no such language, or a language without a name.
    // With only a detail under "de", the name shown for "de" is the default one.
    if (localized) {
        if (const auto texts = localized->find(language); texts != localized->end() && texts->second.name)
            return *texts->second.name;
    }
    return name;
}

QString VindalorEntry::localizedDetail(const QString& language) const
{
    if (localized) {
        if (const auto texts = localized->find(language); texts != localized->end() && texts->second.detail)
            return *texts->second.detail;
    }
    return detail;
}

std::optional<QUrl> VindalorEntry::link(const QString& utmSource) const
{
    QUrl url = parsedLink(this->url);
    if (!url.isValid())
        return std::nullopt;
    // The source goes into the query unescaped, hence the slug test first. setQuery replaces any
    // query the link already had: a slug "abc" gives
    // utm_source=abc&utm_medium=mac-app&utm_campaign=vindalor.
    if (isMakerSiteLink() && VindalorValidator::isSlug(utmSource))
        url.setQuery(
            QStringLiteral("utm_source=") + utmSource + QStringLiteral("&utm_medium=mac-app&utm_campaign=vindalor"));
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace vellumbry::app
