#include "widgets/Announcement.h"

#include "widgets/Accessibility.h"

#include <QApplication>
#include <QMainWindow>
#include <QWidget>

namespace vellumbry::app {

NotificationAccessible::NotificationAccessible(QWidget& notification, bool alone, QAccessible::Role role)
    : QAccessibleWidget(&notification, role)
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

namespace {

// The notification an Announcer speaks through: never on screen, so it takes no room and no
// focus; screen readers speak a notification as it tells them it shows, seen or not.
class SpokenNotice final : public QWidget, public DescribesItself {
public:
    explicit SpokenNotice(QWidget& window)
        : QWidget(&window)
    {
        setObjectName(QStringLiteral("spokenNotice"));
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

    void tell(const QString& sentence)
    {
        setAccessibleName(sentence);
        announce(*this, true);
    }

    QAccessibleInterface* makeAccessibleInterface() override { return new NotificationAccessible(*this, true); }
};

// Where a sentence is told: the window of the focus, else the active window, else the main
// window, else any window on screen.
QWidget* tellingWindow()
{
    if (QWidget* focus = QApplication::focusWidget())
        return focus->window();
    if (QWidget* active = QApplication::activeWindow())
        return active;
    // No window of the app is active (the one that was has just closed): its main window.
    QWidget* shown = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip)
            continue;
        if (qobject_cast<QMainWindow*>(window))
            return window;
        if (!shown)
            shown = window;
    }
    return shown;
}

} // namespace

Announcer::Announcer(QObject* parent)
    : QObject(parent)
{
    quiet_.setSingleShot(true);
    connect(&quiet_, &QTimer::timeout, this, &Announcer::tell);
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance()))
        connect(application, &QApplication::focusChanged, this, &Announcer::focusMoved);
}

void Announcer::speak(const QString& sentence)
{
    if (sentence.isEmpty() || !QAccessible::isActive())
        return;
    if (pending_.isEmpty())
        waiting_.start();
    if (!pending_.contains(sentence))
        pending_.append(sentence);
    quiet_.start(settle);
}

void Announcer::replace(const QString& sentence)
{
    pending_.clear();
    if (sentence.isEmpty())
        told_.clear();
    if (sentence == told_) {
        quiet_.stop();
        return;
    }
    speak(sentence);
}

void Announcer::restate(const QString& sentence)
{
    told_.clear();
    replace(sentence);
}

void Announcer::focusMoved()
{
    if (pending_.isEmpty())
        return;
    const auto waited = std::chrono::milliseconds(waiting_.elapsed());
    quiet_.start(std::max(std::chrono::milliseconds(0), std::min(settle, longest - waited)));
}

void Announcer::tell()
{
    const QString sentence = pending_.join(QLatin1Char(' '));
    pending_.clear();
    told_ = sentence;
    QWidget* window = tellingWindow();
    if (!window)
        return;
    auto* notice = dynamic_cast<SpokenNotice*>(
        window->findChild<QWidget*>(QStringLiteral("spokenNotice"), Qt::FindDirectChildrenOnly));
    if (!notice)
        notice = new SpokenNotice(*window);
    notice->tell(sentence);
}

} // namespace vellumbry::app
