#pragma once

#include "transport/ClientCertificate.h"

#include <QDate>
#include <QLocale>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace vellumbry::app {

// What the client-certificate settings decide and say, apart from the widgets.
namespace CertificateTexts {

// The sample patterns of the hosts fields.
QString hostsPrompt();

// "client.p12 · Expires Jan 5, 2030": the file's name and, when known, the expiry in the
// locale's abbreviated date, "Expired" once it has passed.
QString detailLine(
    const ClientCertificate& certificate, ClientCertificate::Clock::time_point now, const QLocale& locale = QLocale());
bool hasExpired(const ClientCertificate& certificate, ClientCertificate::Clock::time_point now);
// A date with the month abbreviated and no weekday, in the locale's order.
QString abbreviatedDate(const QDate& date, const QLocale& locale = QLocale());

// "Not a host: a!, *" for the pieces of a hosts text that were refused.
QString notAHost(const std::vector<std::string>& refused);

// What committing a row's hosts field does.
struct HostsCommit {
    std::vector<std::string> refused;
    // The certificate's new hosts, when they changed.
    std::optional<std::vector<std::string>> hosts;
    // What the field then reads: the normalised patterns; none leaves the text as typed.
    std::optional<QString> fieldText;
};
HostsCommit commitHosts(const QString& text, const std::vector<std::string>& current);

// The add sheet's "Add" needs hosts besides blanks and tabs.
bool canAdd(const QString& hosts);
// The accepted patterns of the add sheet's hosts, or the sentence that says why there are none
// to add.
struct AddHosts {
    std::vector<std::string> hosts;
    std::optional<QString> error;
};
AddHosts addHosts(const QString& hosts);

// "Couldn’t read “name”: " and the reason.
QString readError(const QString& fileName, const QString& reason);

} // namespace CertificateTexts

} // namespace vellumbry::app
