#pragma once

#include <QAccessibleWidget>

class QWidget;

namespace vellumbry::app {

// A widget that shows a short notice of its own accord (the notice banner, the update bar), as
// assistive technology sees it: a notification, named by its notice. With `alone` its children
// are left out, so that the notice is read once, not again from the label that shows it.
class NotificationAccessible : public QAccessibleWidget {
public:
    NotificationAccessible(QWidget& notification, bool alone);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

private:
    const bool alone_;
};

// Has screen readers speak a notification's notice, after it came on screen or changed while on
// screen. Qt 6.4 sends nothing over AT-SPI for an alert, and has no announcement; screen readers
// on Linux speak a notification when it starts showing. So a notice that changes while the
// widget stays on screen is told as the widget showing again, with its new name; a widget that
// has just been shown has told that already. The alert goes out as well, for the platforms whose
// bridges read it.
void announce(QWidget& notification, bool wasShowing);

} // namespace vellumbry::app
