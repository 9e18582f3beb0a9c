/*
 * Grabs a window or the whole screen, writes it as a PNG and returns the same pixels as an image.
 * Both public grabs pass through saved(), which asks screenshotFolder() for the place each time.
 */
#include "support/Screenshot.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <iostream>

namespace vellumbry::app::testing {

namespace {

QImage saved(const QPixmap& pixmap, const QString& name)
{
    const QString path = QDir(screenshotFolder()).filePath(name + QStringLiteral(".png"));
    // EXPECT, not ASSERT: a failed grab or save fails the test but lets it go on, and the returned
    // image may then be null.
    EXPECT_FALSE(pixmap.isNull()) << "nothing grabbed for " << name.toStdString();
    EXPECT_TRUE(pixmap.save(path, "PNG")) << "could not save " << path.toStdString();
    std::cout << "Screenshot: " << path.toStdString() << std::endl;
    return pixmap.toImage();
}

} // namespace

QString screenshotFolder()
{
    QString folder = qEnvironmentVariable("VELLUMBRY_SCREENSHOTS");
    if (folder.isEmpty())
        folder = QDir::temp().filePath(QStringLiteral("vellumbry-screenshots"));
    // The path is printed only when the folder is made here, not for one that already exists.
    if (!QDir(folder).exists()) {
        QDir().mkpath(folder);
        std::cout << "Screenshots go to " << folder.toStdString() << std::endl;
    }
    return folder;
}

QImage screenshot(QWidget* window, const QString& name)
{
    // Any widget inside the window will do; the grab is of its top-level window.
    QWidget* top = window->window();
    QScreen* screen = top->screen() ? top->screen() : QGuiApplication::primaryScreen();
    // The window's own contents as they are on the display, frame excluded (there is no window
    // manager to draw one under Xvfb).
    return saved(screen->grabWindow(top->winId()), name);
}

QImage screenshotOfScreen(const QString& name)
{
    return saved(QGuiApplication::primaryScreen()->grabWindow(0), name);
}

} // namespace vellumbry::app::testing
