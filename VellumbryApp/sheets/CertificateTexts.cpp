/*
 * Makes the texts for client certificates and decides what an edit of their hosts leads to. Typed
 * hosts are parsed by ClientCertificate::hostPatterns for both an existing certificate and a new
 * one, and in both a single refused entry keeps the whole input from being taken. Nothing is
 * stored here: the results tell the caller what to save and show.
 */
#include "CertificateTexts.h"

#include "widgets/PlainText.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>

namespace vellumbry::app::CertificateTexts {

QString hostsPrompt()
{
    return QStringLiteral("api.example.com, *.example.com:8443");
}

// A certificate without an expiry date never counts as expired, nor does one whose expiry is
// exactly `now`.
bool hasExpired(const ClientCertificate& certificate, ClientCertificate::Clock::time_point now)
{
    return certificate.expires && *certificate.expires < now;
}

// Starts from the locale's long format to keep its order of day, month and year: "dddd, MMMM d,
// yyyy" becomes "MMM d, yyyy". The day's own "d" or "dd" stays, since the expression needs at
// least three.
QString abbreviatedDate(const QDate& date, const QLocale& locale)
{
    QString pattern = locale.dateFormat(QLocale::LongFormat);
    // The weekday goes with whatever separates it from the rest; the month keeps three letters.
    static const QRegularExpression weekday(QStringLiteral("^d{3,4}[,\\s]*|[,\\s]*d{3,4}"));
    pattern.remove(weekday);
    pattern.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(date, pattern.trimmed());
}

QString detailLine(
    const ClientCertificate& certificate, ClientCertificate::Clock::time_point now, const QLocale& locale)
{
    QStringList parts;
    if (!certificate.fileName.empty())
        parts << qString(certificate.fileName);
    if (certificate.expires) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(certificate.expires->time_since_epoch());
        // The day is taken in the computer's local time zone, so it can differ from the day in
        // UTC.
        const QDate date = QDateTime::fromSecsSinceEpoch(seconds.count()).date();
        parts << (hasExpired(certificate, now) ? QStringLiteral("Expired ") : QStringLiteral("Expires "))
                + abbreviatedDate(date, locale);
    }
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString notAHost(const std::vector<std::string>& refused)
{
    QStringList pieces;
    for (const std::string& piece : refused)
        pieces << qString(piece);
    return QStringLiteral("Not a host: ") + pieces.join(QStringLiteral(", "));
}

// There are three outcomes. Refused or no hosts: only `refused` is filled in, and the caller gets
// neither hosts nor a field text. The same hosts as before: just the field text, tidied. Different
// hosts: both.
HostsCommit commitHosts(const QString& text, const std::vector<std::string>& current)
{
    const ClientCertificate::HostList list = ClientCertificate::hostPatterns(utf8(text));
    HostsCommit commit;
    commit.refused = list.refused;
    if (!list.refused.empty() || list.valid.empty())
        return commit;
    // Order counts in this comparison, so the same hosts in another order are a change.
    if (list.valid != current)
        commit.hosts = list.valid;
    QStringList shown;
    for (const std::string& pattern : list.valid)
        shown << qString(pattern);
    commit.fieldText = shown.join(QStringLiteral(", "));
    return commit;
}

// Asks only whether there is something besides spaces and tabs; whether it names hosts is left to
// addHosts, which can still answer with a message.
bool canAdd(const QString& hosts)
{
    qsizetype start = 0;
    qsizetype end = hosts.size();
    while (start < end && (hosts[start] == u' ' || hosts[start] == u'\t'))
        ++start;
    while (end > start && (hosts[end - 1] == u' ' || hosts[end - 1] == u'\t'))
        --end;
    return end > start;
}

// Gives either the hosts or a message. Refused entries are reported before an empty list, so the
// user reads which piece was wrong.
AddHosts addHosts(const QString& hosts)
{
    const ClientCertificate::HostList list = ClientCertificate::hostPatterns(utf8(hosts));
    if (!list.refused.empty())
        return { {}, notAHost(list.refused) };
    if (list.valid.empty())
        return { {}, QStringLiteral("Add at least one host.") };
    return { list.valid, std::nullopt };
}

QString readError(const QString& fileName, const QString& reason)
{
    return QStringLiteral("Couldn\u2019t read \u201C") + fileName + QStringLiteral("\u201D: ") + reason;
}

} // namespace vellumbry::app::CertificateTexts
