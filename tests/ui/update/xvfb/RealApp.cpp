/*
 * Runs the application as a child process and works it from outside through X. The constructor
 * prepares folders and environment, start launches the program and keeps its main window's id, and
 * stop ends it and gathers its output. Window ids travel as the strings xdotool prints, from
 * waitForWindow to the calls that press keys, measure or take pictures.
 */
#include "RealApp.h"

#include "support/WaitFor.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace vellumbry::app::testing {

RealApp::RealApp(std::filesystem::path root, QProcessEnvironment extra)
    : root_(std::move(root))
{
    for (const char* folder : { "home", "config", "data", "cache", "runtime" })
        std::filesystem::create_directories(root_ / folder);
    // The XDG rules want a runtime folder that only its owner can enter, so the mode is replaced
    // with 0700.
    std::filesystem::permissions(root_ / "runtime", std::filesystem::perms::owner_all);
    environment_ = QProcessEnvironment::systemEnvironment();
    const auto path = [this](const char* folder) { return QString::fromStdString((root_ / folder).string()); };
    environment_.insert(QStringLiteral("HOME"), path("home"));
    environment_.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
    environment_.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
    environment_.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
    environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
    // xdotool sees only X windows, so Qt mustn't choose Wayland when the session offers it.
    environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // A keyring of the user's must never be reached from a test.
    environment_.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // These go in last, so a test can override any of the values above.
    for (const QString& key : extra.keys())
        environment_.insert(key, extra.value(key));
    process_.setProcessChannelMode(QProcess::MergedChannels);
}

RealApp::~RealApp()
{
    stop();
}

bool RealApp::start()
{
    // The pointer out of the way, so that no row shows as hovered in a screenshot.
    xdotool({ QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0") });
    process_.setProcessEnvironment(environment_);
    process_.setProgram(QStringLiteral(VELLUMBRY_APP_BINARY));
    process_.start();
    if (!process_.waitForStarted(10000))
        return false;
    const auto window = waitForWindow(QStringLiteral("Vellumbry"));
    if (!window)
        return false;
    mainWindow_ = *window;
    return true;
}

void RealApp::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
    // QProcess changes its state only as Qt handles the child's events, so this depends on waitFor
    // letting them through.
    if (!waitFor([&] { return process_.state() == QProcess::NotRunning; }, std::chrono::seconds(20))) {
        ADD_FAILURE() << "the app did not quit";
        process_.kill();
        process_.waitForFinished();
    }
    // Output adds up over several runs of one object, so a sanitizer report from the first run
    // fails each later stop that gets this far as well. Until the first stop, output() is empty.
    output_ += QString::fromLocal8Bit(process_.readAll());
    // A sanitizer build reports what it found on the way out.
    if (output_.contains(QStringLiteral("Sanitizer")) || output_.contains(QStringLiteral("runtime error:")))
        ADD_FAILURE() << "the app reported:\n" << output_.toStdString();
}

// The title becomes part of a regular expression, so characters such as a dot or bracket in it
// have their special meaning.
std::optional<QString> RealApp::waitForWindow(const QString& title, std::chrono::seconds limit)
{
    QString found;
    // Without --all, xdotool takes a window that meets any one of the conditions.
    const QStringList search { QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
        QStringLiteral("--pid"), QString::number(process_.processId()), QStringLiteral("--name"),
        QLatin1Char('^') + title + QLatin1Char('$') };
    waitFor(
        [&] {
            // An app that has ended can't show a window any more; returning true cuts the wait
            // short, and found, still empty, gives nullopt.
            if (process_.state() == QProcess::NotRunning)
                return true;
            found = xdotool(search).section(QLatin1Char('\n'), 0, 0);
            return !found.isEmpty();
        },
        limit);
    if (found.isEmpty())
        return std::nullopt;
    return found;
}

void RealApp::keys(const QString& window, const QStringList& keys)
{
    // windowfocus sets the X input focus directly and needs no window manager, unlike
    // windowactivate. The pause after it gives the app time to take the focus before keys arrive.
    xdotool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), window });
    settle(std::chrono::milliseconds(200));
    xdotool(QStringList { QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("--delay"),
                QStringLiteral("80") }
        + keys);
    settle(std::chrono::milliseconds(300));
}

QImage RealApp::screenshot(const QString& window, const QString& name)
{
    // An id that isn't a decimal number converts to 0, for which grabWindow takes the whole
    // screen.
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(window.toULongLong()).toImage();
    const QString file = screenshotFolder() + QLatin1Char('/') + name + QStringLiteral(".png");
    if (image.save(file))
        std::printf("screenshot: %s\n", qUtf8Printable(file));
    return image;
}

QSize RealApp::windowSize(const QString& window)
{
    const QString geometry = xdotool({ QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window });
    // A default QSize is -1 by -1, so the result is invalid when xdotool fails and prints nothing.
    QSize size;
    for (const QString& line : geometry.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("WIDTH=")))
            size.setWidth(line.mid(6).toInt());
        if (line.startsWith(QStringLiteral("HEIGHT=")))
            size.setHeight(line.mid(7).toInt());
    }
    return size;
}

// Commands such as mousemove print nothing even when they succeed, so an empty result alone
// doesn't prove a failure. Output from a run that timed out or ended with an error code is
// dropped.
QString RealApp::xdotool(const QStringList& arguments, std::chrono::seconds limit)
{
    QProcess xdotool;
    xdotool.setProgram(QStringLiteral("xdotool"));
    xdotool.setArguments(arguments);
    xdotool.start();
    if (!waitFor([&] { return xdotool.state() == QProcess::NotRunning; }, limit)) {
        xdotool.kill();
        xdotool.waitForFinished();
        return {};
    }
    if (xdotool.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(xdotool.readAllStandardOutput()).trimmed();
}

QString screenshotFolder()
{
    QString folder = qEnvironmentVariable("VELLUMBRY_SCREENSHOTS");
    if (folder.isEmpty())
        folder = QDir::tempPath() + QStringLiteral("/vellumbry-screenshots");
    QDir().mkpath(folder);
    return folder;
}

bool containsColour(const QImage& image, QColor colour, int tolerance)
{
    // RGB32 stores each pixel as one QRgb, which the cast below relies on. With tolerance 6, a red
    // of 200 matches 194 to 206. A null image has no rows and gives false.
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            if (std::abs(qRed(line[x]) - colour.red()) <= tolerance
                && std::abs(qGreen(line[x]) - colour.green()) <= tolerance
                && std::abs(qBlue(line[x]) - colour.blue()) <= tolerance)
                return true;
        }
    }
    return false;
}

} // namespace vellumbry::app::testing
