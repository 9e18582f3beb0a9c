#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <string>

namespace vellumbry::testing {

// Git run in a folder as a person runs it beside the app, with an identity of its own, no
// signing and no line-ending conversion from the machine's configuration: what it printed.
inline std::string git(const std::filesystem::path& folder, const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("git"),
        QStringList { QStringLiteral("-C"), QString::fromStdString(folder.string()), QStringLiteral("-c"),
            QStringLiteral("user.name=Tester"), QStringLiteral("-c"), QStringLiteral("user.email=tester@example.test"),
            QStringLiteral("-c"), QStringLiteral("commit.gpgsign=false"), QStringLiteral("-c"),
            QStringLiteral("core.autocrlf=false") }
            + arguments);
    process.waitForFinished(30000);
    return process.readAllStandardOutput().toStdString() + process.readAllStandardError().toStdString();
}

inline void commitAll(const std::filesystem::path& folder, const char* message)
{
    git(folder, { QStringLiteral("add"), QStringLiteral("-A") });
    git(folder, { QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QString::fromUtf8(message) });
}

} // namespace vellumbry::testing
