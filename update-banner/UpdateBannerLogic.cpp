/*
 * Decides whether an offer goes to the bar or the standard window, which buttons it has, what
 * becomes of a badge and which window takes the bar, and turns release notes into plain text. The
 * functions keep nothing between calls except patterns and tables built on first use. The window
 * choice filters the snapshots through isEligible() and then ranks what is left. Notes pass
 * through a fixed chain: tags are replaced, references decoded, then white space tidied line by
 * line; that order is what keeps escaped markup readable.
 */
#include "UpdateBannerLogic.h"

#include <QChar>
#include <QRegularExpression>
#include <QStringList>

#include <utility>

namespace vellumbry::app::UpdateBannerLogic {

namespace {

// The seven replacements that turn the notes' HTML into lines, in the order they run. \s is
// Unicode white space, as in ICU.
const std::vector<std::pair<QRegularExpression, QString>>& htmlReplacements()
{
    // The order matters. The CDATA markers go first, as the last pattern would take "<![CDATA[<p>"
    // for one tag. Scripts and styles go with their contents before that pattern could strip just
    // their tags and leave the code behind as text.
    static const std::vector<std::pair<QRegularExpression, QString>> replacements = [] {
        const auto options = QRegularExpression::UseUnicodePropertiesOption;
        return std::vector<std::pair<QRegularExpression, QString>> {
            { QRegularExpression(QStringLiteral("(?i)<!\\[CDATA\\[|\\]\\]>"), options), QString() },
            { QRegularExpression(QStringLiteral("(?is)<(script|style)[^>]*>.*?</\\1>"), options), QString() },
            { QRegularExpression(QStringLiteral("(?i)<li[^>]*>"), options), QStringLiteral("\n\u2022 ") },
            { QRegularExpression(QStringLiteral("(?i)<br\\s*/?>"), options), QStringLiteral("\n") },
            { QRegularExpression(QStringLiteral("(?i)</(p|li|ul|ol|h[1-6]|div)>"), options), QStringLiteral("\n") },
            { QRegularExpression(QStringLiteral("(?i)<(p|h[1-6]|div)[^>]*>"), options), QStringLiteral("\n") },
            { QRegularExpression(QStringLiteral("<[^>]+>"), options), QString() },
        };
    }();
    return replacements;
}

// Separator_Space includes the no-break space but no line breaks.
bool isSpaceOrTab(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmedSpacesAndTabs(const QString& line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && isSpaceOrTab(line[start]))
        ++start;
    while (end > start && isSpaceOrTab(line[end - 1]))
        --end;
    return line.mid(start, end - start);
}

// "&#…;" and "&#x…;": the scalar value when the digits read as one, else the text as written.
QString decodeNumericReferences(const QString& text)
{
    static const QRegularExpression reference(QStringLiteral("&#(x?)([0-9A-Fa-f]+);"));
    QString decoded;
    // The end of the last match, so that the text between two matches is copied unchanged. In
    // "a&#65;b" the match spans 1 to 6: "a" is copied, "A" added, and the tail from 6 gives "b".
    qsizetype copied = 0;
    for (auto matches = reference.globalMatch(text); matches.hasNext();) {
        const QRegularExpressionMatch match = matches.next();
        decoded += QStringView(text).mid(copied, match.capturedStart() - copied);
        copied = match.capturedEnd();
        bool read = false;
        const uint value = match.captured(2).toUInt(&read, match.captured(1) == QStringLiteral("x") ? 16 : 10);
        // The pattern lets hexadecimal digits through without the x, so "&#1F;" fails to read in
        // base 10 and stays as written. So does a number too large for uint, one above 0x10FFFF,
        // or a surrogate such as "&#xD800;".
        const bool isScalar = read && value < 0x110000 && (value < 0xD800 || value > 0xDFFF);
        if (isScalar) {
            const char32_t scalar = value;
            // A scalar above 0xFFFF becomes two UTF-16 units here, which a single QChar couldn't
            // hold.
            decoded += QString::fromUcs4(&scalar, 1);
        } else {
            decoded += match.captured(0);
        }
    }
    decoded += QStringView(text).mid(copied);
    return decoded;
}

} // namespace

UpdateBannerRoute route(bool userInitiated, bool critical, bool informationOnly, bool bannerEnabled, bool hasWindow)
{
    if (userInitiated || critical || informationOnly || !bannerEnabled || !hasWindow)
        return UpdateBannerRoute::standard;
    return UpdateBannerRoute::banner;
}

std::vector<UpdateBannerAction> actions(UpdateBannerStage stage, bool hasNotes)
{
    std::vector<UpdateBannerAction> list;
    if (hasNotes)
        list.push_back(UpdateBannerAction::whatsNew);
    // An update that is already installing can't be skipped: without notes, that stage leaves just
    // later and install.
    if (stage != UpdateBannerStage::installing)
        list.push_back(UpdateBannerAction::skip);
    list.push_back(UpdateBannerAction::later);
    list.push_back(UpdateBannerAction::install);
    return list;
}

std::optional<QString> badgeLabel(const std::optional<QString>& current, const QString& ours)
{
    // A badge that already reads as ours is returned again, so setting it twice does no harm.
    if (!current || current->isEmpty() || *current == ours)
        return ours;
    return std::nullopt;
}

bool clearsBadge(const std::optional<QString>& current, const QString& ours, bool badgeIsOurs)
{
    // The text alone isn't enough: something else may have set a badge that reads the same, hence
    // the flag.
    return badgeIsOurs && current && *current == ours;
}

UpdateBannerPlacement placement(bool hasTitleBar)
{
    return hasTitleBar ? UpdateBannerPlacement::titlebarAccessory : UpdateBannerPlacement::overlay;
}

// The size limits are inclusive, so a window of exactly 360 by 160 passes. A window that isn't
// main now still counts if it can become main.
bool isEligible(const UpdateWindowCandidate& candidate)
{
    // NaN fails both comparisons.
    return candidate.isVisible && !candidate.isMiniaturized && (candidate.isMain || candidate.canBecomeMain)
        && candidate.isNormalLevel && !candidate.isSheet && !candidate.isPanel && !candidate.isUpdaterWindow
        && candidate.width >= minimumWidth && candidate.height >= minimumHeight;
}

std::optional<std::int64_t> chooseWindow(const std::vector<UpdateWindowCandidate>& candidates)
{
    // Filtering comes before ranking, so a key window that can't hold the bar doesn't block the
    // others. With a key panel and an eligible main window, the main window is chosen.
    std::vector<UpdateWindowCandidate> eligible;
    for (const auto& candidate : candidates) {
        if (isEligible(candidate))
            eligible.push_back(candidate);
    }
    if (eligible.empty())
        return std::nullopt;
    for (const auto& candidate : eligible) {
        if (candidate.isKey)
            return candidate.id;
    }
    // A pass of its own, so that a main window early in the list doesn't win over a key window
    // further back.
    for (const auto& candidate : eligible) {
        if (candidate.isMain)
            return candidate.id;
    }
    return eligible.front().id;
}

QString plainNotes(const std::optional<QString>& notes, const std::optional<QString>& format)
{
    if (!notes || notes->isEmpty())
        return {};
    // A missing format falls through to the HTML path, and "HTML" in capitals counts as html.
    if (format && format->toLower() != QStringLiteral("html")) {
        // Plain text keeps its lines as written; only the ends go.
        return notes->trimmed();
    }
    QString text = *notes;
    for (const auto& [pattern, replacement] : htmlReplacements())
        text.replace(pattern, replacement);
    // Decoded after the tags are gone, so "&lt;b&gt;" ends up as a visible "<b>" instead of being
    // removed as a tag.
    text = decodeEntities(text);

    static const QRegularExpression spaces(QStringLiteral("[ \\t\\x{00A0}]+"));
    QStringList lines;
    // The replacements leave more line breaks than needed, and dropping empty lines evens them
    // out: "<ul><li>One</li><li>Two</li></ul>" has become six pieces here, of which "• One" and "•
    // Two" remain.
    for (QString line : text.split(u'\n')) {
        line.replace(spaces, QStringLiteral(" "));
        line = trimmedSpacesAndTabs(line);
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines.join(u'\n');
}

QString decodeEntities(const QString& text)
{
    static const std::pair<const char16_t*, const char16_t*> named[] = {
        { u"&quot;", u"\"" },
        { u"&apos;", u"'" },
        { u"&#39;", u"'" },
        { u"&lt;", u"<" },
        { u"&gt;", u">" },
        { u"&nbsp;", u" " },
        { u"&ndash;", u"\u2013" },
        { u"&mdash;", u"\u2014" },
        { u"&hellip;", u"\u2026" },
        { u"&rsquo;", u"\u2019" },
        { u"&lsquo;", u"\u2018" },
        { u"&rdquo;", u"\u201D" },
        { u"&ldquo;", u"\u201C" },
    };
    QString decoded = text;
    for (const auto& [reference, character] : named)
        decoded.replace(QString::fromUtf16(reference), QString::fromUtf16(character));
    decoded = decodeNumericReferences(decoded);
    // "&amp;lt;" passes the named and numeric steps untouched and becomes "&lt;" here; run
    // earlier, this step would let it turn into "<".
    decoded.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return decoded;
}

} // namespace vellumbry::app::UpdateBannerLogic
