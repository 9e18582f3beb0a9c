#include "widgets/TextFormats.h"
#include "widgets/TextLanguage.h"
#include "widgets/platform/QtDialogs.h"

#include "response/HistoryText.h"
#include "sheets/CertificateTexts.h"
#include "sheets/SettingsRules.h"

#include "pipeline/HistoryEntry.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"
#include "tools/RateLimit.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <clocale>

namespace vellumbry::app {
namespace {

TEST(TextLanguage, englishDesktopsKeepTheirEnglishEveryOtherGetsAmericanEnglish)
{
    struct Case {
        QLocale desktop;
        QString used;
    };
    const Case cases[] = {
        { QLocale(QLocale::German, QLocale::Germany), QStringLiteral("en_US") },
        { QLocale(QLocale::French, QLocale::Canada), QStringLiteral("en_US") },
        { QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("en_US") },
        { QLocale(QLocale::English, QLocale::UnitedKingdom), QStringLiteral("en_GB") },
        { QLocale(QLocale::English, QLocale::Australia), QStringLiteral("en_AU") },
        { QLocale::c(), QStringLiteral("C") },
    };
    for (const Case& each : cases)
        EXPECT_EQ(textLocale(each.desktop).name(), each.used) << each.desktop.name().toStdString();
}

// Set by the test below for the copy of this program it starts under a German desktop.
constexpr const char* germanChild = "VELLUMBRY_TEST_GERMAN_DESKTOP";

// A desktop set to German: the C library's locale made from the system's locale sources into a
// folder of the test's own, as `locale-gen` would make it system-wide, and this program started
// again under it, running the tests that follow.
TEST(TextLanguage, underAGermanDesktopDatesTimesAndNumbersAreEnglishLikeTheTexts)
{
    const QString localedef = QStandardPaths::findExecutable(QStringLiteral("localedef"));
    if (localedef.isEmpty())
        GTEST_SKIP() << "localedef is missing (Debian's libc-bin has it): no German locale can be made here";
    const vellumbry::testing::TempDir folder;
    const QString made = QString::fromStdString((folder.path() / "de_DE.UTF-8").string());
    QProcess make;
    make.start(localedef, { QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                              QStringLiteral("UTF-8"), made });
    ASSERT_TRUE(make.waitForFinished(120'000));
    if (make.exitStatus() != QProcess::NormalExit || make.exitCode() > 1)
        GTEST_SKIP() << "localedef could not make de_DE.UTF-8 (are the locale sources of the package locales "
                        "installed?): "
                     << make.readAllStandardError().toStdString();

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : environment.keys()) {
        if (name.startsWith(QStringLiteral("LC_")) || name == QStringLiteral("LANGUAGE"))
            environment.remove(name);
    }
    environment.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
    environment.insert(QStringLiteral("LOCPATH"), QString::fromStdString(folder.path().string()));
    environment.insert(QString::fromLatin1(germanChild), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=TextLanguageUnderGerman.*"), QStringLiteral("--gtest_also_run_disabled_tests") });
    ASSERT_TRUE(child.waitForFinished(120'000));
    const std::string output = child.readAll().toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 2 tests"), std::string::npos) << output;
}

TEST(TextLanguageUnderGerman, datesTimesAndNumbers)
{
    if (!qEnvironmentVariableIsSet(germanChild))
        GTEST_SKIP() << "runs in the German copy the test above starts";
    // The desktop speaks German, down to the C library.
    ASSERT_EQ(QLocale::system().language(), QLocale::German);
    ASSERT_STREQ(std::setlocale(LC_TIME, nullptr), "de_DE.UTF-8");

    useTextLanguage();
    const QDateTime now(QDate(2026, 12, 17), QTime(10, 20, 0));
    EXPECT_EQ(relativeDateText(now.addSecs(-55), now), QStringLiteral("55 seconds ago"));
    EXPECT_EQ(relativeDateText(now.addDays(-1), now), QStringLiteral("yesterday"));
    const QString sent = dateTimeText(now.addSecs(-55));
    EXPECT_TRUE(sent.startsWith(QStringLiteral("12/17/2026, 10:19"))) << sent.toStdString();
    EXPECT_TRUE(sent.endsWith(QStringLiteral("AM"))) << sent.toStdString();
    EXPECT_TRUE(timeOfDayText(now).startsWith(QStringLiteral("10:20:00"))) << timeOfDayText(now).toStdString();

    // The history's line under a request, a certificate's expiry and the settings' time-out.
    HistoryEntry entry;
    entry.date = 10.5 * 86400; // midday of 11 January 2001 in London, that day in most time zones
    const QString context = historyContextParts(entry).front();
    EXPECT_TRUE(context.startsWith(QStringLiteral("1/11/2001, "))) << context.toStdString();
    EXPECT_EQ(CertificateTexts::abbreviatedDate(QDate(2030, 1, 5)), QStringLiteral("Jan 5, 2030"));
    EXPECT_EQ(SettingsRules::timeoutText(1.5), QStringLiteral("1.5"));
    EXPECT_EQ(SettingsRules::parseTimeout(QStringLiteral("2.5")), 2.5);
    EXPECT_EQ(QLocale().toString(1234567.5, 'f', 1), QStringLiteral("1,234,567.5"));
    // What a server sends is read with its point, not the desktop's comma: Retry-After: 1.5.
    EXPECT_EQ(RateLimit::decimal("1.5"), 1.5);
}

// Qt's own file panel (where no desktop panel stands in for it) writes its files' sizes and dates
// in English like its texts and the windows', as on an English desktop, not as the desktop's
// German has them ("11,72 KiB", "17.12.26 10:20").
TEST(TextLanguageUnderGerman, theFilePanelWritesSizesAndDatesInEnglishLikeItsTexts)
{
    if (!qEnvironmentVariableIsSet(germanChild))
        GTEST_SKIP() << "runs in the German copy the test above starts";
    useTextLanguage();
    const vellumbry::testing::TempDir folder;
    const QString file = QString::fromStdString((folder.path() / "notes.json").string());
    {
        QFile notes(file);
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write(QByteArray(12000, 'x'));
        // Written out before its time is set: the close writes nothing more.
        ASSERT_TRUE(notes.flush());
        ASSERT_TRUE(
            notes.setFileTime(QDateTime(QDate(2026, 12, 17), QTime(10, 20)), QFileDevice::FileModificationTime));
    }

    QString size, date;
    QTimer::singleShot(0, [&] {
        QFileDialog* panel = nullptr;
        QModelIndex row;
        const bool shown = testing::waitFor(
            [&] {
                panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                const auto* view = panel ? panel->findChild<QTreeView*>(QStringLiteral("treeView")) : nullptr;
                if (!view)
                    return false;
                for (int at = 0; at < view->model()->rowCount(view->rootIndex()); ++at) {
                    if (view->model()->index(at, 0, view->rootIndex()).data().toString()
                        == QStringLiteral("notes.json"))
                        row = view->model()->index(at, 0, view->rootIndex());
                }
                return row.isValid();
            },
            std::chrono::seconds(30));
        if (shown) {
            size = row.siblingAtColumn(1).data().toString();
            date = row.siblingAtColumn(3).data().toString();
        }
        if (panel)
            panel->reject();
    });
    QtDialogs dialogs([] { return nullptr; });
    OpenFilePanelOptions options;
    options.startingFolder = folder.path();
    EXPECT_EQ(dialogs.chooseFile(options), std::nullopt);
    EXPECT_EQ(size, QStringLiteral("11.72 KiB"));
    EXPECT_TRUE(date.startsWith(QStringLiteral("12/17/26 10:20"))) << date.toStdString();
    EXPECT_TRUE(date.endsWith(QStringLiteral("AM"))) << date.toStdString();
}

} // namespace
} // namespace vellumbry::app
