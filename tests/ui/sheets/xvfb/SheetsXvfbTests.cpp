/*
 * Drives the real app's Environments, Settings and cURL sheets with X11 keyboard and pointer
 * input, and judges the outcome by the files the app writes. A test makes a SheetsApp, whose
 * constructor puts the collection and settings on disk, then calls start(), which launches the
 * process and notes its main window. Sheets are found by title, and the window ids found that way
 * go to the input, size and screenshot helpers. Input is sent by the xdotool program to the X
 * server's focus and pointer, so focus and pauses matter: fixed settles space the inputs, and
 * results on disk are polled for.
 */
#include "support/AppProcess.h"
#include "support/Screenshot.h"
#include "support/WaitFor.h"
#include "support/XWindows.h"

#include "base/AtomicFile.h"
#include "model/APICollection.h"
#include "storage/CollectionFiles.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QProcess>
#include <QScreen>

#include <gtest/gtest.h>

namespace vellumbry::app {
namespace {

using namespace std::chrono_literals;
using testing::settle;
using testing::waitFor;

// Runs one xdotool command and returns its output without surrounding white space. An empty string
// stands for a timeout, a failure and a command that printed nothing alike, so a caller can't tell
// them apart.
QString xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    // A program that could not be started is NotRunning too and ends the wait with no output. One
    // still running after 20 s is killed and waited for, so that the QProcess is not destroyed
    // with a live child.
    if (!waitFor([&] { return process.state() == QProcess::NotRunning; }, 20s)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return process.exitCode() == 0 ? QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed() : QString();
}

// The real app with one collection remembered, driven by real input and read back from the files
// it writes. The keyring is the test session's (scripts/with-keyring.sh gives a private one).
class SheetsApp {
public:
    // The folder, the collection file and the settings that name it have to be on disk before
    // start(), since the app is to find them as it launches.
    SheetsApp()
    {
        std::filesystem::create_directories(collection());
        CollectionFiles::saveCollectionFile(APICollection("Shop"), collection());
        process.writeSettings({}, { collection() });
    }

    std::filesystem::path collection() const { return process.scratch() / "Shop"; }

    // Parks the pointer in the screen's corner so that each launch begins from the same position.
    // On failure it returns false and `main` stays empty, so tests assert the result before they
    // send keys.
    bool start()
    {
        xdotool({ QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0") });
        if (!process.start())
            return false;
        main = QString::fromStdString(process.window());
        settle(500ms);
        return true;
    }

    // The app's visible window with exactly this title.
    std::optional<QString> waitForWindow(const QString& title)
    {
        // Stays empty until a search matches, and is overwritten by each poll.
        QString found;
        waitFor(
            [&] {
                // --all asks for the process id and the title to match together; either one alone
                // would also find other windows. The title goes into a regular expression between
                // ^ and $, so characters special to one would need escaping. With several matches,
                // the first line's id is taken.
                found = xdotool({ QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                                    QStringLiteral("--pid"), QString::number(process.pid()), QStringLiteral("--name"),
                                    QLatin1Char('^') + title + QLatin1Char('$') })
                            .section(QLatin1Char('\n'), 0, 0);
                // An app that has ended stops the wait at once, so a crash is reported as no
                // window without using up the 20 s.
                return !found.isEmpty() || !process.running();
            },
            20s);
        return found.isEmpty() ? std::nullopt : std::optional(found);
    }

    // The key command names no window and types into whatever has the focus, so the window is
    // activated and focused first, each with --sync to wait until it has happened. The keys are
    // pressed in order, 80 ms apart.
    void keys(const QString& window, const QStringList& keys)
    {
        xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window });
        xdotool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), window });
        settle(200ms);
        xdotool(QStringList { QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("--delay"),
                    QStringLiteral("80") }
            + keys);
        settle(300ms);
    }
    // Types into the current focus without choosing a window: a click() or keys() before it must
    // have put the focus in the right field.
    void type(const QString& text)
    {
        xdotool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text });
        settle(300ms);
    }
    // A left click at a point of the window, as the pointer gives it.
    void click(const QString& window, QPoint at)
    {
        // With --window the point counts from the window's top left corner, not the screen's. The
        // pause before the press lets the app take in the pointer's move first.
        xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(at.x()),
            QString::number(at.y()) });
        settle(150ms);
        xdotool({ QStringLiteral("click"), QStringLiteral("1") });
        settle(400ms);
    }
    // Reads the WIDTH= and HEIGHT= lines of the shell-style output: mid(6) of "WIDTH=640" leaves
    // 640. If the command fails there are no such lines and the size stays QSize's invalid
    // default, -1 by -1.
    QSize size(const QString& window)
    {
        QSize size;
        for (const QString& line : xdotool({ QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window })
                                       .split(QLatin1Char('\n'))) {
            if (line.startsWith(QStringLiteral("WIDTH=")))
                size.setWidth(line.mid(6).toInt());
            if (line.startsWith(QStringLiteral("HEIGHT=")))
                size.setHeight(line.mid(7).toInt());
        }
        return size;
    }
    QImage screenshot(const QString& window, const QString& name)
    {
        // The window belongs to another process, so it is grabbed by its X id, which xdotool
        // prints in decimal.
        const QImage image = QGuiApplication::primaryScreen()->grabWindow(window.toULongLong()).toImage();
        const QString file = testing::screenshotFolder() + QLatin1Char('/') + name + QStringLiteral(".png");
        // The picture is a by-product: a failed save prints nothing and does not fail the test.
        if (image.save(file))
            std::printf("screenshot: %s\n", qUtf8Printable(file));
        return image;
    }

    testing::AppProcess process;
    QString main;
};

TEST(SheetsWithTheRealApp, anEnvironmentAddedWithTheKeyboardAndAClickLandsOnDisk)
{
    SheetsApp app;
    ASSERT_TRUE(app.start());
    app.keys(app.main, { QStringLiteral("ctrl+alt+e") });
    const auto sheet = app.waitForWindow(QStringLiteral("Environments"));
    ASSERT_TRUE(sheet);
    settle(300ms);
    app.screenshot(*sheet, QStringLiteral("environments-empty"));
    // The button keeps its distance from the bottom edge, so its y is worked out from the height:
    // 500 pixels high gives 430.
    const QSize size = app.size(*sheet);
    // The "+" of the bar under the list: the bar sits over the error line's slot and the footer.
    app.click(*sheet, QPoint(20, size.height() - 70));
    ASSERT_TRUE(
        waitFor([&] { return std::filesystem::exists(app.collection() / "environments" / "New Environment.yml"); }));
    // No field is clicked first: the test expects the new environment's name to have the focus,
    // with the typed text replacing "New Environment". Waiting for the file above makes sure the
    // environment exists before the typing starts.
    app.type(QStringLiteral("Staging"));
    app.screenshot(*sheet, QStringLiteral("environments-named"));
    app.keys(*sheet, { QStringLiteral("Return") });
    // The file is named after the environment.
    const std::filesystem::path file = app.collection() / "environments" / "Staging.yml";
    EXPECT_TRUE(waitFor([&] { return readTextFile(file).value_or("").find("Staging") != std::string::npos; }))
        << readTextFile(file).value_or("");
    // The rename has to move the file, not leave a second one under the old name.
    EXPECT_FALSE(std::filesystem::exists(app.collection() / "environments" / "New Environment.yml"));
}

TEST(SheetsWithTheRealApp, aClickOnASettingsSwitchWritesTheSettingsFile)
{
    SheetsApp app;
    ASSERT_TRUE(app.start());
    app.keys(app.main, { QStringLiteral("ctrl+comma") });
    const auto settings = app.waitForWindow(QStringLiteral("Settings"));
    ASSERT_TRUE(settings);
    settle(300ms);
    app.screenshot(*settings, QStringLiteral("settings"));
    // A fixed point on the switch: a change to the sheet's layout means changing it here and in
    // the picture's expectations.
    app.click(*settings, QPoint(31, 75));
    app.screenshot(*settings, QStringLiteral("settings-switched"));
    EXPECT_TRUE(waitFor([&] {
        const QJsonObject stored
            = QJsonDocument::fromJson(QByteArray::fromStdString(readTextFile(app.process.settingsFile()).value_or("")))
                  .object();
        // A missing file, unfinished JSON or an absent key all read as false, so the poll simply
        // goes on until the switch is stored.
        return stored.value(QStringLiteral("allowInsecure")).toBool();
    })) << readTextFile(app.process.settingsFile()).value_or("");
}

// The cURL sheet opens with the command on the clipboard, selected: Ctrl+V, as its title
// invites, replaces it rather than running two commands together; Import takes the one URL.
TEST(SheetsWithTheRealApp, pastingIntoTheCurlSheetReplacesTheCommandItOpenedWith)
{
    SheetsApp app;
    ASSERT_TRUE(app.start());
    // Returns the text of the first file directly in the collection's folder that contains the
    // given string, or nothing.
    const auto requestFile = [&](const std::string& url) -> std::optional<std::string> {
        for (const auto& entry : std::filesystem::directory_iterator(app.collection())) {
            const std::string text = readTextFile(entry.path()).value_or("");
            if (text.find(url) != std::string::npos)
                return text;
        }
        return std::nullopt;
    };
    // Each url ends with a line break, so the URL must end there too: text run on behind it, as in
    // "/basiccurl", does not match. The second command has two URLs, of which the first is to be
    // imported.
    const struct {
        QString command;
        std::string url;
        QString picture;
    } pastes[] = {
        { QStringLiteral("curl -u alice:pw http://127.0.0.1:9/basic"), "url: http://127.0.0.1:9/basic\n",
            QStringLiteral("curl-sheet-pasted") },
        { QStringLiteral("curl -k http://127.0.0.1:9/first http://127.0.0.1:9/second"),
            "url: http://127.0.0.1:9/first\n", QStringLiteral("curl-sheet-left-out") },
    };
    for (const auto& paste : pastes) {
        SCOPED_TRACE(paste.command.toStdString());
        // Set before the shortcut, because the sheet opens with what the clipboard holds. Under
        // X11 this test process owns that text and serves it to the app on request.
        QGuiApplication::clipboard()->setText(paste.command);
        app.keys(app.main, { QStringLiteral("ctrl+shift+v") });
        const auto sheet = app.waitForWindow(QStringLiteral("Paste a cURL Command"));
        ASSERT_TRUE(sheet);
        // Drawn with the command it opened with, selected, and holding still: ready for the keys.
        ASSERT_TRUE(testing::XWindows::still(sheet->toStdString(), 20s));
        app.keys(*sheet, { QStringLiteral("ctrl+v") });
        app.screenshot(*sheet, paste.picture);
        const QSize size = app.size(*sheet);
        // Import, the last button of the row along the bottom.
        app.click(*sheet, QPoint(size.width() - 50, size.height() - 30));
        EXPECT_TRUE(waitFor([&] { return requestFile(paste.url).has_value(); }))
            << "the pasted command was not imported as it stands";
        settle(500ms);
        app.screenshot(app.main, paste.picture + QStringLiteral("-imported"));
    }
    // "basiccurl" is what a paste behind the first command, instead of over it, would have
    // produced.
    EXPECT_FALSE(requestFile("basiccurl"));
}

} // namespace
} // namespace vellumbry::app
