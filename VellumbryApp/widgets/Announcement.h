#pragma once

#include <QAccessibleWidget>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>

class QWidget;

namespace vellumbry::app {

// A widget that shows a short notice of its own accord (the notice banner, the update bar), as
// assistive technology sees it: a notification by default, named by its notice. With `alone` its
// children are left out, so that the notice is read once, not again from the label that shows it.
class NotificationAccessible : public QAccessibleWidget {
public:
    NotificationAccessible(QWidget& notification, bool alone, QAccessible::Role role = QAccessible::Notification);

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

// Speaks sentences to screen readers: the outcome of what the user did ("201 Created, 3 ms"),
// and the notices. Each is told through a notification that no one sees, in the window that
// has the focus, named by the sentence; it is told once the focus has stayed put for `settle`
// (at most `longest` after the first sentence came), since a screen reader cuts short what it
// says when the focus moves, and an outcome often moves it (a view is made anew, a sheet
// closes). Sentences that come before then are told together. Main thread only.
class Announcer : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds settle { 250 };
    static constexpr std::chrono::milliseconds longest { 2000 };

    explicit Announcer(QObject* parent = nullptr);

    void speak(const QString& sentence);
    // Speaks a sentence that stands for a state (Find's "3 of 12"): what this announcer has not
    // told yet is dropped for it, so that a state that changed on the way is not told at all, and
    // the state told last is not told again. The empty sentence stands for no state: nothing is
    // told, and the next state is, whatever it is.
    void replace(const QString& sentence);
    // As replace, and told even when it is the state told last: the user asked for it again.
    void restate(const QString& sentence);

private:
    void focusMoved();
    void tell();

    QStringList pending_;
    QString told_; // what tell() told last, for replace
    QTimer quiet_;
    QElapsedTimer waiting_;
};

} // namespace vellumbry::app
