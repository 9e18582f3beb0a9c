#pragma once

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <optional>

namespace vellumbry::app::testing {

// The real binary on the test's X display, started with folders of its own under one temporary
// folder (home, configuration, data, cache, runtime) and with the collection folders it is told
// to reopen, as if the user had opened them in an earlier run. Its window is found and driven
// through xdotool, as a person's keyboard and mouse would.
class RunningApp {
public:
    RunningApp(std::filesystem::path root, const std::vector<std::filesystem::path>& collections);
    ~RunningApp();
    RunningApp(const RunningApp&) = delete;
    RunningApp& operator=(const RunningApp&) = delete;

    // Starts the app and waits for its visible main window, whose title begins with `title`.
    bool start(const QString& title);
    // Quits it as the session's end would (SIGTERM) and waits for it.
    void stop();

    const QString& window() const { return window_; }
    // Gives the window the keyboard, then presses keys by xdotool's names ("ctrl+l", "Return").
    void keys(const QStringList& keys);
    void type(const QString& text);
    // A left click at a point of the window.
    void click(QPoint at);
    // The window as the display shows it, saved as "<name>.png" in the screenshot folder.
    QImage screenshot(const QString& name);

private:
    std::filesystem::path root_;
    QProcess process_;
    QString window_;
};

// The rectangle of the chosen request tab in a screenshot of the window: the one patch of the
// soft selection highlight in the top part of the detail area right of `fromX`. None when there
// is none.
std::optional<QRect> highlightedTab(const QImage& window, int fromX, QColor highlight);

} // namespace vellumbry::app::testing
