/*
 * Finds, focuses, clicks, photographs and types into X windows that belong to other processes.
 * Input, search and geometry go through one xdotool process per step, while pictures come from
 * Qt's primary screen. A window travels between the functions as the decimal id text that search
 * returns. The waiting functions poll grab, or a condition of the caller, through waitFor, so this
 * process's events keep running meanwhile. Nothing is remembered between calls, and typed keys
 * name no window, so the caller has to give the focus first.
 */
#include "support/XWindows.h"

#include "support/Screenshot.h"
#include "support/WaitFor.h"
#include "support/XdoTool.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>

#include <gtest/gtest.h>

#include <iostream>
#include <set>

namespace vellumbry::app::testing::XWindows {

namespace {

// More than a few colours on a sparse grid: something was drawn.
bool isDrawn(const QImage& picture)
{
    // Only every seventh pixel in each direction is read, so a 70 by 70 picture costs at most 100
    // reads; the ninth distinct colour ends the scan early. A null picture has no pixels and
    // counts as not drawn.
    std::set<QRgb> seen;
    for (int y = 0; y < picture.height(); y += 7) {
        for (int x = 0; x < picture.width(); x += 7) {
            seen.insert(picture.pixel(x, y));
            if (seen.size() > 8)
                return true;
        }
    }
    return false;
}

} // namespace

std::vector<std::string> search(const QStringList& options)
{
    // Not through XdoTool::run: a search that finds nothing ends with status 1.
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), QStringList { QStringLiteral("search") } + options);
    const bool finished = waitFor([&] { return xdotool.state() == QProcess::NotRunning; }, std::chrono::seconds(30));
    EXPECT_TRUE(finished) << "xdotool search did not finish";
    std::vector<std::string> windows;
    if (!finished || xdotool.exitStatus() != QProcess::NormalExit)
        return windows;
    // The empty piece after the last newline is dropped: grab would hand it to std::stoull, which
    // throws on text without a number.
    for (const QString& line : QString::fromUtf8(xdotool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        windows.push_back(line.trimmed().toStdString());
    return windows;
}

void focus(const std::string& window)
{
    XdoTool::run({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromStdString(window) });
}

void click(const std::string& window, QPoint at, int button)
{
    XdoTool::run({ QStringLiteral("mousemove"), QStringLiteral("--window"), QString::fromStdString(window),
        QString::number(at.x()), QString::number(at.y()) });
    // This command names no window and clicks wherever the pointer stands, so the move has to come
    // first.
    XdoTool::run({ QStringLiteral("click"), QString::number(button) });
}

QRect geometry(const std::string& window)
{
    QRect rect;
    const QString shell = XdoTool::run(
        { QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::fromStdString(window) });
    for (const QString& line : shell.split(QLatin1Char('\n'))) {
        const QString value = line.section(QLatin1Char('='), 1);
        if (line.startsWith(QStringLiteral("X=")))
            rect.moveLeft(value.toInt());
        else if (line.startsWith(QStringLiteral("Y=")))
            rect.moveTop(value.toInt());
        else if (line.startsWith(QStringLiteral("WIDTH=")))
            rect.setWidth(value.toInt());
        else if (line.startsWith(QStringLiteral("HEIGHT=")))
            rect.setHeight(value.toInt());
    }
    return rect;
}

QImage grab(const std::string& window)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    return screen->grabWindow(static_cast<WId>(std::stoull(window))).toImage();
}

std::optional<QImage> drawn(const std::string& window, std::chrono::milliseconds limit)
{
    QImage picture;
    if (!waitFor(
            [&] {
                picture = grab(window);
                return isDrawn(picture);
            },
            limit))
        return std::nullopt;
    return picture;
}

std::optional<QImage> still(const std::string& window, std::chrono::milliseconds limit)
{
    QImage last = grab(window);
    QImage now;
    // Each round compares with the grab just before it, not with the first: pictures A, B, C, C
    // end at the fourth. Settling inside the condition keeps the grabs at least 100 ms apart.
    const bool held = waitFor(
        [&] {
            settle(std::chrono::milliseconds(100));
            now = grab(window);
            const bool same = now == last;
            last = now;
            return same;
        },
        limit);
    if (!held)
        return std::nullopt;
    return now;
}

void typeInto(const std::string& window, const QString& text, std::chrono::milliseconds limit)
{
    for (const QChar character : text) {
        const QImage before = grab(window);
        XdoTool::run({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("0"), QStringLiteral("--"),
            QString(character) });
        // A key that changes nothing visible only costs the full limit; the next key is typed all
        // the same.
        waitFor([&] { return grab(window) != before; }, limit);
    }
}

bool returnUntilClosed(const std::string& panel, const std::function<bool()>& shown, std::chrono::milliseconds limit)
{
    int returns = 0;
    return waitFor(
        [&] {
            if (shown()) {
                // The counter is 0 at the first press and 1 at the second, which is where
                // refocusing starts.
                if (returns++ > 0)
                    focus(panel);
                XdoTool::key({ QStringLiteral("Return") });
            }
            // The inner three seconds give the panel time to go before another Return; the outer
            // limit is checked only between rounds, so the call can overrun it.
            return waitFor([&] { return !shown(); }, std::chrono::seconds(3));
        },
        limit);
}

QImage screenshot(const std::string& window, const QString& name)
{
    const QImage picture = grab(window);
    const QString path = QDir(screenshotFolder()).filePath(name + QStringLiteral(".png"));
    EXPECT_FALSE(picture.isNull()) << "nothing grabbed for " << name.toStdString();
    EXPECT_TRUE(picture.save(path, "PNG")) << "could not save " << path.toStdString();
    std::cout << "Screenshot: " << path.toStdString() << std::endl;
    return picture;
}

} // namespace vellumbry::app::testing::XWindows
