#include "RunningApp.h"

#include "support/Screenshot.h"
#include "support/WaitFor.h"
#include "support/XdoTool.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>

namespace vellumbry::app::testing {

namespace {

QString path(const std::filesystem::path& folder)
{
    return QString::fromStdString(folder.string());
}

bool near(QRgb pixel, QColor colour, int tolerance)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance
        && std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

} // namespace

RunningApp::RunningApp(std::filesystem::path root, const std::vector<std::filesystem::path>& collections)
    : root_(std::move(root))
{
    for (const char* folder : { "home", "config/vellumbry", "data", "cache", "runtime" })
        std::filesystem::create_directories(root_ / folder);
    std::filesystem::permissions(root_ / "runtime", std::filesystem::perms::owner_all);
    // The folders an earlier run had open; the app opens them again and selects the first
    // request of the first.
    QJsonArray bookmarks;
    for (const auto& collection : collections)
        bookmarks.append(path(collection));
    QFile settings(path(root_ / "config" / "vellumbry" / "settings.json"));
    EXPECT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(QJsonDocument(QJsonObject { { QStringLiteral("collectionBookmarks"), bookmarks } }).toJson());
    settings.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), path(root_ / "home"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(root_ / "config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), path(root_ / "data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), path(root_ / "cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(root_ / "runtime"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The user's own keyring is never reached from a test.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setProgram(QStringLiteral(VELLUMBRY_APP_BINARY));
}

RunningApp::~RunningApp()
{
    stop();
}

bool RunningApp::start(const QString& title)
{
    // The pointer out of the way, so that nothing shows as hovered in a screenshot.
    XdoTool::run({ QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0") });
    process_.start();
    if (!process_.waitForStarted(10000))
        return false;
    waitFor(
        [&] {
            if (process_.state() == QProcess::NotRunning)
                return true;
            QProcess search;
            search.start(QStringLiteral("xdotool"),
                { QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--pid"), QString::number(process_.processId()), QStringLiteral("--name"),
                    QLatin1Char('^') + QRegularExpression::escape(title) });
            search.waitForFinished(5000);
            window_ = QString::fromLocal8Bit(search.readAllStandardOutput()).trimmed().section(QLatin1Char('\n'), 0, 0);
            return !window_.isEmpty();
        },
        std::chrono::seconds(20));
    // Let the first frame settle.
    settle(std::chrono::milliseconds(500));
    return !window_.isEmpty();
}

void RunningApp::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
    if (!waitFor([&] { return process_.state() == QProcess::NotRunning; }, std::chrono::seconds(20))) {
        ADD_FAILURE() << "the app did not quit";
        process_.kill();
        process_.waitForFinished();
    }
    const QString output = QString::fromLocal8Bit(process_.readAll());
    // A sanitizer build reports what it found on the way out.
    if (output.contains(QStringLiteral("Sanitizer")) || output.contains(QStringLiteral("runtime error:")))
        ADD_FAILURE() << "the app reported:\n" << output.toStdString();
}

void RunningApp::keys(const QStringList& keys)
{
    XdoTool::run({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), window_ });
    settle(std::chrono::milliseconds(150));
    XdoTool::run(QStringList { QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("--delay"),
                     QStringLiteral("60") }
        + keys);
    settle(std::chrono::milliseconds(200));
}

void RunningApp::type(const QString& text)
{
    XdoTool::run({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), window_ });
    settle(std::chrono::milliseconds(150));
    XdoTool::run(
        { QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("--"), text });
    settle(std::chrono::milliseconds(200));
}

void RunningApp::click(QPoint at)
{
    XdoTool::run({ QStringLiteral("mousemove"), QStringLiteral("--window"), window_, QString::number(at.x()),
        QString::number(at.y()) });
    XdoTool::run({ QStringLiteral("click"), QStringLiteral("1") });
    settle(std::chrono::milliseconds(300));
}

QImage RunningApp::screenshot(const QString& name)
{
    const QPixmap pixmap = QGuiApplication::primaryScreen()->grabWindow(window_.toULongLong());
    const QString file = QDir(screenshotFolder()).filePath(name + QStringLiteral(".png"));
    EXPECT_TRUE(pixmap.save(file, "PNG")) << "could not save " << file.toStdString();
    std::cout << "Screenshot: " << file.toStdString() << std::endl;
    return pixmap.toImage().convertToFormat(QImage::Format_RGB32);
}

std::optional<QRect> highlightedTab(const QImage& window, int fromX, QColor highlight)
{
    QRect found;
    // The tab strip sits under the URL bar, near the top of the window.
    for (int y = 0; y < std::min(window.height(), 160); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(window.constScanLine(y));
        for (int x = fromX; x < window.width(); ++x) {
            if (near(line[x], highlight, 3))
                found = found.united(QRect(x, y, 1, 1));
        }
    }
    if (found.isEmpty())
        return std::nullopt;
    return found;
}

} // namespace vellumbry::app::testing
