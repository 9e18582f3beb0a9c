#pragma once

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <optional>

namespace vellumbry::app::testing {

// The real binary on the test's X display, with folders of its own: home, configuration, data,
// cache and runtime all under one temporary folder, so that a restart finds what the last run
// wrote and nothing of the user's. Windows are found and driven through xdotool, as a person's
// keyboard and mouse would.
class RealApp {
public:
    RealApp(std::filesystem::path root, QProcessEnvironment extra);
    ~RealApp();
    RealApp(const RealApp&) = delete;
    RealApp& operator=(const RealApp&) = delete;

    // Starts the app and waits for its main window; false when it didn't come.
    bool start();
    // Asks it to quit (SIGTERM, as the session's end would) and waits for it.
    void stop();

    // The X id of the app's visible window with exactly this title, once there is one.
    std::optional<QString> waitForWindow(const QString& title, std::chrono::seconds limit = std::chrono::seconds(20));
    const QString& mainWindow() const { return mainWindow_; }
    // Gives the window the keyboard, then presses keys ("ctrl+alt+super+s", "Return").
    void keys(const QString& window, const QStringList& keys);
    // The window as the display shows it, saved as "<name>.png" in the screenshot folder.
    QImage screenshot(const QString& window, const QString& name);
    QSize windowSize(const QString& window);

    std::filesystem::path settingsFile() const { return root_ / "config" / "vellumbry" / "settings.json"; }
    QString output() const { return output_; }

    // Runs xdotool and returns what it printed; empty when it failed.
    static QString xdotool(const QStringList& arguments, std::chrono::seconds limit = std::chrono::seconds(20));

private:
    std::filesystem::path root_;
    QProcessEnvironment environment_;
    QProcess process_;
    QString mainWindow_;
    QString output_;
};

// The folder screenshots go to: $VELLUMBRY_SCREENSHOTS, else vellumbry-screenshots in the
// temporary folder.
QString screenshotFolder();

// Whether the image holds a pixel within `tolerance` of the colour in each channel.
bool containsColour(const QImage& image, QColor colour, int tolerance = 6);

} // namespace vellumbry::app::testing
