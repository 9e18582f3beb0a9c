#include "widgets/Announcement.h"

#include <QWidget>

namespace vellumbry::app {

NotificationAccessible::NotificationAccessible(QWidget& notification, bool alone)
    : QAccessibleWidget(&notification, QAccessible::Notification)
    , alone_(alone)
{
}

int NotificationAccessible::childCount() const
{
    return alone_ ? 0 : QAccessibleWidget::childCount();
}

QAccessibleInterface* NotificationAccessible::child(int index) const
{
    return alone_ ? nullptr : QAccessibleWidget::child(index);
}

int NotificationAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    return alone_ ? -1 : QAccessibleWidget::indexOfChild(child);
}

void announce(QWidget& notification, bool wasShowing)
{
    if (wasShowing) {
        QAccessibleEvent shown(&notification, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
    }
    QAccessibleEvent alert(&notification, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

} // namespace vellumbry::app
