#pragma once

#include <QString>

class QWidget;

namespace vellumbry::app {

// A page of the window that names it while the page is shown (a request, a file that didn't read)
// and gives the window its own title back when the page leaves it. A page that is a window of its
// own keeps its title to itself. The page calls `shown` and `hidden` from its show and hide events.
class WindowTitleWhileShown {
public:
    explicit WindowTitleWhileShown(QWidget& page)
        : page_(page)
    {
    }

    // The window's own title is kept, and `title` shown in its place.
    void shown(const QString& title);
    // While shown: the window shows `title`, or its own title when `title` is empty.
    void retitle(const QString& title);
    void hidden();

private:
    QWidget& page_;
    QString windowTitle_;
    bool titled_ = false;
};

} // namespace vellumbry::app
