#pragma once

#include "UpdateBannerLogic.h"

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <utility>
#include <vector>

class QMainWindow;
class QToolBar;

namespace vellumbry::app {

class UpdateBanner;

// Puts the update bar into one of the app's windows, takes it out again, and moves it when its
// window closes or is minimised. A window with a title bar gets it across the top of its content,
// under the menu bar: a main window as a full-width toolbar row of its own above its toolbars,
// another window with its content moved down by the bar's height. A window without a title bar
// gets it laid over the top of its content, raised above it. The bar's buttons join the window's
// Tab chain.
//
// While an offer shows, an application-wide event filter watches every window: the bar leaves a
// window that hides (closing hides it) or is minimised, at once, and goes to the best window on
// the next turn of the event loop, once that one is out of sight; while the bar has no window,
// the next window that becomes active brings it back. Which window is best follows the banner's
// rules (UpdateBannerLogic::chooseWindow) over the app's top-level windows, front to back.
//
// The banner owns one host; the host never outlives it. Main thread only.
class UpdateBannerHost : public QObject {
    Q_OBJECT
public:
    explicit UpdateBannerHost(UpdateBanner& banner);
    ~UpdateBannerHost() override;

    // Builds a new bar and puts it into the window; the caller took any bar out first.
    void attach(QWidget* window);
    // Takes the bar out of its window and forgets the window; the observers stay.
    void removeBar();
    // removeBar, then stops watching the windows.
    void detach();
    // Starts watching the windows; nothing while it does.
    void observeWindows();
    // Puts the bar into the best window, while an offer shows and the bar has no window.
    void reattach();

    // The window that holds the bar now, and what carries it there: the accessory of a titled
    // window, or the overlay of an untitled one. At most one of the two is set, exactly while
    // the window is.
    QWidget* window() const { return window_; }
    QWidget* accessory() const { return accessory_; }
    QWidget* overlay() const { return overlay_; }
    bool isObserving() const { return observing_; }

    // The window that should receive the bar, or none.
    static QWidget* bestWindow();
    // The app's visible and hidden top-level windows, front to back as far as the app knows it
    // (the active window first, then the newest), each with what the window rules read of it.
    static std::vector<std::pair<QWidget*, UpdateWindowCandidate>> candidates();
    static UpdateWindowCandidate candidate(const QWidget& window);
    // A window of the updater's own (its dialogs, progress and alerts), or one of the app's.
    static bool isUpdaterWindow(const QWidget& window);
    // Moves every visible window of the updater so that its centre lies on the centre of the
    // frame (screen coordinates), its size unchanged. Where a program can't place its windows
    // (Wayland) it does nothing.
    static void centerUpdaterWindows(const QRectF& frame);
    // Whether this session lets a program place its windows (X11, and the test platforms).
    static bool canPlaceWindows();

    // The least height of the bar.
    static constexpr int minimumBarHeight = 30;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowWentAway(QWidget* window);
    void windowBecameKey();
    void attachToMainWindow(QMainWindow* window, QWidget* bar, int height);

    UpdateBanner& banner_;
    QPointer<QWidget> window_;
    QPointer<QWidget> accessory_;
    QPointer<QWidget> overlay_;
    // In a main window: the toolbar the bar's row was put before, with a break after the row.
    QPointer<QToolBar> rowBefore_;
    bool observing_ = false;
};

} // namespace vellumbry::app
