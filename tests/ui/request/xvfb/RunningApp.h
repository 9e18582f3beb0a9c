#pragma once

#include "support/AppProcess.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>
#include <vector>

namespace vellumbry::app::testing {

// The real app (the shared AppProcess) reopening the given collection folders, as if the user
// had opened them in an earlier run, driven through xdotool as a person's keyboard and mouse
// would, and photographed step by step.
class RunningApp {
public:
    explicit RunningApp(const std::vector<std::filesystem::path>& collections);

    // Starts the app and waits until its main window's title begins with `title` (the shown
    // request's name).
    bool start(const QString& title);
    AppProcess& process() { return app_; }

    // Gives the window the keyboard, then presses keys by xdotool's names ("ctrl+l", "Return").
    void keys(const QStringList& keys);
    void type(const QString& text);
    // A left click at a point of the window.
    void click(QPoint at);
    // The window as the display shows it, saved as "<name>.png" in the screenshot folder.
    QImage screenshot(const QString& name);

private:
    void focus();

    AppProcess app_;
};

// The rectangle of the chosen request tab in a screenshot of the window: the patch of the soft
// selection highlight near the top, right of `fromX`. None when there is none.
std::optional<QRect> highlightedTab(const QImage& window, int fromX, QColor highlight);

} // namespace vellumbry::app::testing
