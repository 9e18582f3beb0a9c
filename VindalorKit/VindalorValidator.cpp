/*
 * Decides whether a parsed feed may be used, and offers the single rules as yes-or-no checks.
 * validate goes from the schema to the number of apps to each entry in feed order, and the first
 * broken rule ends it with a VindalorError. The set of ids seen so far is the only state, and it
 * lives for one validate call. Shown texts and links are measured in user-perceived characters,
 * ASCII-only fields in UTF-16 units, which for ASCII is the same number.
 */
#include "VindalorValidator.h"

#include <QChar>
#include <QTextBoundaryFinder>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <set>

namespace vellumbry::app::VindalorValidator {

namespace {

// The scalars of the text; a lone surrogate stays itself, so that the checks can refuse it.
template <class Visit> bool allScalars(const QString& text, Visit visit)
{
    for (qsizetype index = 0; index < text.size(); ++index) {
        char32_t scalar = text[index].unicode();
        // A proper pair is visited once as a single scalar: D83D DE00 arrives as U+1F600, and the
        // extra step skips its second half.
        if (QChar::isHighSurrogate(scalar) && index + 1 < text.size() && text[index + 1].isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(text[index], text[index + 1]);
            ++index;
        }
        if (!visit(scalar))
            return false;
    }
    return true;
}

// Empty text fails here, so the checks built on this need no test of their own for it.
bool isASCIIOnly(const QString& text, int maxLength, const std::function<bool(QChar)>& allowed)
{
    return !text.isEmpty() && text.size() <= maxLength && std::all_of(text.begin(), text.end(), allowed);
}

bool isLowerASCIILetter(QChar c)
{
    return c >= u'a' && c <= u'z';
}
bool isASCIIDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isBundleID(const QString& text)
{
    return isASCIIOnly(text, maxBundleIDLength, [](QChar c) {
        return isLowerASCIILetter(c) || (c >= u'A' && c <= u'Z') || isASCIIDigit(c) || c == u'.' || c == u'-';
    });
}

bool isSymbol(const QString& text)
{
    return isASCIIOnly(
        text, maxSymbolLength, [](QChar c) { return isLowerASCIILetter(c) || isASCIIDigit(c) || c == u'.'; });
}

// "en" passes; "EN", "eng" and "pt-BR" don't.
bool isLanguageKey(const QString& key)
{
    return key.size() == 2 && isLowerASCIILetter(key[0]) && isLowerASCIILetter(key[1]);
}

// Unicode space separators and the tab: what is trimmed from a text's ends.
bool isBlank(char32_t scalar)
{
    return scalar == U'\t' || QChar::category(scalar) == QChar::Separator_Space;
}

// The tab is a control character and so refused anywhere in a text, although isBlank counts it as
// blank. The format class includes the zero-width joiner, so emoji sequences joined by it are
// refused as well. Which characters count as unassigned depends on the Unicode tables of the Qt in
// use.
bool isRefusedInText(char32_t scalar)
{
    switch (QChar::category(scalar)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// The Unicode White_Space property.
bool isWhiteSpace(char32_t scalar)
{
    return (scalar >= 0x09 && scalar <= 0x0D) || scalar == 0x20 || scalar == 0x85 || scalar == 0xA0 || scalar == 0x1680
        || (scalar >= 0x2000 && scalar <= 0x200A) || scalar == 0x2028 || scalar == 0x2029 || scalar == 0x202F
        || scalar == 0x205F || scalar == 0x3000;
}

// Expects a lower-case host. The suffix begins with a dot, so a longer name that merely ends in
// the storefront's letters doesn't match, and the size test refuses the bare suffix with nothing
// before its dot.
bool isAllowedHost(const QString& host)
{
    const QString maker = QString::fromLatin1(makerHost);
    const QString storefront = QString::fromLatin1(storefrontDomain);
    const QString subdomainSuffix = QStringLiteral(".") + storefront;
    return host == maker || host == QStringLiteral("www.") + maker || host == QString::fromLatin1(appStoreHost)
        || host == storefront || (host.endsWith(subdomainSuffix) && host.size() > subdomainSuffix.size());
}

// Checks the id first because every later message names the entry by it. refuse throws, so nothing
// after a failed check runs.
void checkEntry(const VindalorEntry& entry, std::set<QString>& seenIDs)
{
    const QString& id = entry.id;
    auto refuse = [](const QString& message) { throw VindalorError::invalid(message); };
    if (!isSlug(id)) {
        // A refused id may be of any length, so the message quotes at most maxIDLength characters
        // of it, cut between whole characters. A negative end means the finder ran out of
        // boundaries, and the id is then quoted whole.
        QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, id);
        qsizetype end = 0;
        for (int count = 0; count < maxIDLength && end >= 0 && end < id.size(); ++count)
            end = clusters.toNextBoundary();
        refuse(QStringLiteral("id ") + id.left(end < 0 ? id.size() : end));
    }
    // insert reports false for an id already in the set. Slugs have no capitals, so two ids can't
    // differ by case alone.
    if (!seenIDs.insert(id).second)
        refuse(QStringLiteral("duplicate id ") + id);
    if (entry.bundleId && !isBundleID(*entry.bundleId))
        refuse(QStringLiteral("bundleId of ") + id);
    if (!isValidText(entry.name, maxNameLength))
        refuse(QStringLiteral("name of ") + id);
    if (!isValidText(entry.detail, maxDetailLength))
        refuse(QStringLiteral("detail of ") + id);
    if (!isSymbol(entry.symbol))
        refuse(QStringLiteral("symbol of ") + id);
    if (!isAllowedTint(entry.tint))
        refuse(QStringLiteral("tint of ") + id);
    if (!isAllowedURL(entry.url))
        refuse(QStringLiteral("url of ") + id);
    if (!entry.localized)
        return;
    // A language may override the name, the detail, both or neither; what is present obeys the
    // same limits as the main texts.
    for (const auto& [key, texts] : *entry.localized) {
        if (!isLanguageKey(key))
            refuse(QStringLiteral("language of ") + id);
        if (texts.name && !isValidText(*texts.name, maxNameLength))
            refuse(key + QStringLiteral(" name of ") + id);
        if (texts.detail && !isValidText(*texts.detail, maxDetailLength))
            refuse(key + QStringLiteral(" detail of ") + id);
    }
}

} // namespace

// Counts grapheme clusters: "e" followed by a combining accent is one character, though its size
// is 2. The finder returns -1 past the end, which stops the loop, and empty text gives 0.
int characterCount(const QString& text)
{
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (clusters.toNextBoundary() > 0)
        ++count;
    return count;
}

void validate(const VindalorFeed& feed, int maxApps)
{
    // The schema comes first, so a feed of another version is reported as such and not as a broken
    // entry.
    if (feed.schema != schemaVersion)
        throw VindalorError::schema(feed.schema);
    // A maximum of zero or less counts as 1. Raising it before the cast matters, since a negative
    // number would turn into a huge unsigned limit.
    const auto limit = static_cast<std::size_t>(std::max(maxApps, 1));
    if (feed.apps.empty() || feed.apps.size() > limit)
        throw VindalorError::count(static_cast<std::int64_t>(feed.apps.size()));
    std::set<QString> seenIDs;
    for (const VindalorEntry& entry : feed.apps)
        checkEntry(entry, seenIDs);
}

bool isAllowedURL(const QString& link)
{
    if (characterCount(link) > maxLinkLength || link.contains(u'?') || link.contains(u'#'))
        return false;
    if (!allScalars(link, [](char32_t scalar) { return scalar >= 0x20 && !isWhiteSpace(scalar); }))
        return false;
    // The scheme as written: "HTTPS:" is refused even though URLs ignore its case.
    if (!link.startsWith(QStringLiteral("https:")))
        return false;
    // Strict mode reports a malformed address as invalid, where the tolerant default would try to
    // repair it.
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty())
        return false;
    // port() is -1 only when the link names no port, so even an explicit ":443" is refused.
    if (!url.userInfo().isEmpty() || url.port() != -1 || url.hasQuery() || url.hasFragment())
        return false;
    // An "@" with nothing before it still names a user.
    if (url.authority().contains(u'@'))
        return false;
    return isAllowedHost(url.host().toLower());
}

// Accepts text that is short enough, free of refused characters and not blank throughout: "" and "
// " fail, while spaces between words are fine. The scan stops at the first refused character, so
// hasContent counts only when clean is true.
bool isValidText(const QString& text, int maxLength)
{
    if (characterCount(text) > maxLength)
        return false;
    bool hasContent = false;
    const bool clean = allScalars(text, [&](char32_t scalar) {
        hasContent = hasContent || !isBlank(scalar);
        return !isRefusedInText(scalar);
    });
    return clean && hasContent;
}

// "my-app" and "app-" pass; "-app", "My-app" and empty text don't. Row links rely on this too, as
// seeAllURL puts a slug into its query as it stands.
bool isSlug(const QString& text)
{
    return !text.startsWith(u'-') && isASCIIOnly(text, maxIDLength, [](QChar c) {
        return isLowerASCIILetter(c) || isASCIIDigit(c) || c == u'-';
    });
}

// The match is exact, letter case included.
bool isAllowedTint(const QString& tint)
{
    return std::any_of(allowedTints.begin(), allowedTints.end(),
        [&](std::string_view name) { return tint == QLatin1String(name.data(), static_cast<qsizetype>(name.size())); });
}

} // namespace vellumbry::app::VindalorValidator
