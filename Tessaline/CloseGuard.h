#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace tessaline {

// Lets an app veto closing its main window, from the window's close button and from the Close
// Window command alike, through one predicate. The app makes one and keeps it as long as the
// window. Main thread.
class CloseGuard : public QObject {
    Q_OBJECT
public:
    explicit CloseGuard(QObject* parent = nullptr);

    void setShouldClose(std::function<bool()> predicate) { shouldClose_ = std::move(predicate); }
    QWidget* main() const { return main_; }

    // Guards the window from now on and makes it the main one. A window attached before stays
    // guarded; attaching one again changes nothing.
    void attach(QWidget* window);
    // The Close Window command: the active window, else the app's main window (the guarded one,
    // else a main window on screen), asking first when it is the guarded one. Without either,
    // nothing.
    void closeFromMenu();
    // The app's main window while no window is active: the guarded one when it is shown, else
    // the first QMainWindow on screen; none without.
    QWidget* mainWindow() const;
    // Asks, and closes the window only on yes. The answer.
    bool closeIfAllowed(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool()> shouldClose_ = [] { return true; };
    QPointer<QWidget> main_;
    // The close under way that was already allowed; its close event is let through.
    QPointer<QWidget> allowed_;
};

} // namespace tessaline
