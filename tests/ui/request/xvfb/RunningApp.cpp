/*
 * Drives one app process through the xdotool program and reads the result back as pictures. The
 * constructor writes the settings, start() launches the process and waits for its title, and after
 * that keys, clicks and screenshots address the window by the id that app_.window() gives, so
 * start() has to succeed first. Input methods end with a short settle, which lets the app react
 * before the next step. highlightedTab() then searches a picture from screenshot() for the tab's
 * colour.
 */
#include "RunningApp.h"

#include "support/Screenshot.h"
#include "support/WaitFor.h"
#include "support/XWindows.h"
#include "support/XdoTool.h"

#include <QDir>
#include <QGuiApplication>
#include <QJsonObject>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

#include <iostream>

namespace vellumbry::app::testing {

namespace {

// The tolerance is inclusive and applies to red, green and blue separately; alpha is ignored. With
// 3, a red of 100 accepts 97 to 103.
bool near(QRgb pixel, QColor colour, int tolerance)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance
        && std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

} // namespace

RunningApp::RunningApp(const std::vector<std::filesystem::path>& collections)
{
    app_.writeSettings(QJsonObject {}, collections);
}

bool RunningApp::start(const QString& title)
{
    // The pointer out of the way, so that nothing shows as hovered in a screenshot.
    XdoTool::run({ QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0") });
    if (!app_.start())
        return false;
    // The title is asked for again until it fits or 20 seconds pass. A prefix is enough, so
    // whatever follows the request's name does not matter.
    const bool titled = waitFor(
        [&] {
            const QString name
                = XdoTool::run({ QStringLiteral("getwindowname"), QString::fromStdString(app_.window()) });
            return name.startsWith(title);
        },
        std::chrono::seconds(20));
    // Mapped comes before drawn.
    settle(std::chrono::milliseconds(500));
    return titled;
}

void RunningApp::focus()
{
    XWindows::focus(app_.window());
    settle(std::chrono::milliseconds(150));
}

void RunningApp::keys(const QStringList& keys)
{
    focus();
    XdoTool::run(QStringList { QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("--delay"),
                     QStringLiteral("60") }
        + keys);
    settle(std::chrono::milliseconds(200));
}

void RunningApp::type(const QString& text)
{
    focus();
    XdoTool::run(
        { QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("--"), text });
    settle(std::chrono::milliseconds(200));
}

void RunningApp::click(QPoint at)
{
    // With --window the coordinates count from the window's top left corner, not the screen's.
    XdoTool::run({ QStringLiteral("mousemove"), QStringLiteral("--window"), QString::fromStdString(app_.window()),
        QString::number(at.x()), QString::number(at.y()) });
    XdoTool::run({ QStringLiteral("click"), QStringLiteral("1") });
    settle(std::chrono::milliseconds(300));
}

QImage RunningApp::screenshot(const QString& name)
{
    // highlightedTab() reads scan lines as QRgb, which needs 32 bits a pixel.
    const QImage picture = XWindows::grab(app_.window()).convertToFormat(QImage::Format_RGB32);
    const QString file = QDir(screenshotFolder()).filePath(name + QStringLiteral(".png"));
    EXPECT_TRUE(picture.save(file, "PNG")) << "could not save " << file.toStdString();
    std::cout << "Screenshot: " << file.toStdString() << std::endl;
    return picture;
}

std::optional<QRect> highlightedTab(const QImage& window, int fromX, QColor highlight)
{
    // Starts null, and uniting a null rectangle with a pixel gives that pixel. The result is the
    // bounding box of the matches, even where they do not touch.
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
