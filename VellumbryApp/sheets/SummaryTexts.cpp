/*
 * Words the lines of text that the summary pages show under their titles. The functions work only
 * from their arguments and keep no state, so a page can call them on every refresh.
 */
#include "SummaryTexts.h"

#include "widgets/PlainText.h"

#include <QStringList>

namespace vellumbry::app::SummaryTexts {

namespace {

// Gives "1 header" for one, and "0 headers" or "3 headers" otherwise. Only an s is added, so the
// noun must form its plural that way.
QString counted(std::size_t count, const QString& noun)
{
    return QStringLiteral("%1 %2%3").arg(count).arg(noun, count == 1 ? QString() : QStringLiteral("s"));
}

QString authPart(Auth::Mode mode)
{
    switch (mode) {
    case Auth::Mode::bearer:
        return QStringLiteral("Bearer Token");
    case Auth::Mode::basic:
        return QStringLiteral("Basic Auth");
    case Auth::Mode::apikey:
        return QStringLiteral("API Key");
    case Auth::Mode::digest:
        return QStringLiteral("Digest Auth");
    case Auth::Mode::other:
        return QStringLiteral("Other");
    // Neither gives the requests an authentication of its own, so the text is empty and defaults
    // leaves the part out.
    case Auth::Mode::inherit:
    case Auth::Mode::none:
        break;
    }
    return {};
}

} // namespace

// The parts come in a fixed order and empty ones are skipped: two headers, basic authentication
// and one variable give "Gives its requests: 2 headers, Basic Auth, 1 variable". With nothing set,
// only the lead-in would remain, so callers check for that first.
QString defaults(const RequestDefaults& defaults)
{
    QStringList parts;
    if (!defaults.headers.empty())
        parts << counted(defaults.headers.size(), QStringLiteral("header"));
    if (const QString auth = authPart(defaults.auth.mode); !auth.isEmpty())
        parts << auth;
    if (!defaults.variables.empty())
        parts << counted(defaults.variables.size(), QStringLiteral("variable"));
    if (!defaults.scripts.isBlank())
        parts << QStringLiteral("scripts");
    return QStringLiteral("Gives its requests: ") + parts.join(QStringLiteral(", "));
}

// Three requests in "users" give "3 requests · users/".
QString folderCounts(std::size_t requests, const std::string& folderID)
{
    return counted(requests, QStringLiteral("request")) + QStringLiteral(" \u00B7 ") + qString(folderID)
        + QStringLiteral("/");
}

QString collectionCounts(
    std::size_t requests, std::size_t folders, std::size_t environments, const std::string& formatDescription)
{
    // Each arg call fills the lowest marker left, so the order of the calls matters. The
    // description is added afterwards, so a percent sign in it isn't taken for a marker.
    return QStringLiteral("%1 requests in %2 folders \u00B7 %3 environments \u00B7 ")
               .arg(requests)
               .arg(folders)
               .arg(environments)
        + qString(formatDescription);
}

} // namespace vellumbry::app::SummaryTexts
