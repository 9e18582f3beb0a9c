/*
 * Places the update bar in a window and follows the app's windows while it is there. attach()
 * builds the bar and picks one of three carriers: a toolbar row, a strip that pushes the content
 * down, or a strip laid over it. removeBar() has to undo exactly what that carrier changed, so the
 * host remembers the window, the carrier and the toolbar that was displaced. The application event
 * filter feeds window changes into removal and reattachment, and reattachment chooses again from a
 * fresh list of candidates. Pointers to widgets are QPointers, since a window can be destroyed
 * with the bar inside it.
 */
#include "UpdateBannerHost.h"

#include "UpdateBanner.h"
#include "UpdateBannerView.h"
#include "updater/StandardUserDriver.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace vellumbry::app {

namespace {

// Holds the bar across the top of a window's content and follows its width: laid over the
// content, or with the content moved down by the bar's height (the window's layout keeps to the
// window's contents margins).
class BarStrip final : public QWidget {
public:
    // The old margins are copied before they are changed, so that release() can restore them. With
    // a top margin of 0 and a height of 30, the content's layout starts at 30 and the strip fills
    // the gap.
    BarStrip(QWidget* bar, QWidget* content, int height, bool movesContentDown)
        : QWidget(content)
        , content_(content)
        , height_(height)
        , movesContentDown_(movesContentDown)
        , previousMargins_(content->contentsMargins())
    {
        setObjectName(QStringLiteral("UpdateBannerStrip"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(bar);
        if (movesContentDown_)
            content_->setContentsMargins(previousMargins_ + QMargins(0, height_, 0, 0));
        content_->installEventFilter(this);
        place();
        // A child added to a window that is already visible stays hidden until it is shown.
        show();
    }

    // Before it goes: the content gets its room back.
    void release()
    {
        content_->removeEventFilter(this);
        if (movesContentDown_)
            content_->setContentsMargins(previousMargins_);
        hide();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A new child is stacked above the strip, and a resize leaves the strip at its old width.
        // Placing waits for the next event loop turn, because ChildAdded can arrive before the
        // child is fully constructed.
        if (watched == content_ && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded))
            QTimer::singleShot(0, this, [this] { place(); });
        // The content still has to handle its own events, so none is swallowed.
        return false;
    }

private:
    // Across the whole width, and above whatever the content shows.
    void place()
    {
        setGeometry(0, 0, content_->width(), height_);
        raise();
    }

    QWidget* content_;
    int height_;
    bool movesContentDown_;
    QMargins previousMargins_;
};

bool hasTitleBar(const QWidget& window)
{
    const Qt::WindowFlags flags = window.windowFlags();
    const Qt::WindowType type = window.windowType();
    // Popups, tooltips and splash screens are among the types that end here.
    if (type != Qt::Window && type != Qt::Dialog && type != Qt::Sheet && type != Qt::Tool && type != Qt::Drawer)
        return false;
    if (flags.testFlag(Qt::FramelessWindowHint))
        return false;
    // With CustomizeWindowHint the default decorations are off, so a title bar counts only if it
    // is asked for explicitly.
    return !flags.testFlag(Qt::CustomizeWindowHint) || flags.testFlag(Qt::WindowTitleHint);
}

// The toolbar of the main window's top area that stands first, if any but the bar's own.
QToolBar* firstTopToolBar(QMainWindow& window, const QWidget* except)
{
    QToolBar* first = nullptr;
    for (QToolBar* bar : window.findChildren<QToolBar*>(Qt::FindDirectChildrenOnly)) {
        if (bar == except || window.toolBarArea(bar) != Qt::TopToolBarArea)
            continue;
        // Compares rows first, then the position in the row: of bars at (y 0, x 200), (y 0, x 0)
        // and (y 30, x 0), the second wins.
        if (!first || std::pair(bar->y(), bar->x()) < std::pair(first->y(), first->x()))
            first = bar;
    }
    return first;
}

} // namespace

UpdateBannerHost::UpdateBannerHost(UpdateBanner& banner)
    : banner_(banner)
{
}

UpdateBannerHost::~UpdateBannerHost()
{
    // qApp is null once the application object is gone.
    if (observing_ && qApp)
        qApp->removeEventFilter(this);
    removeBar();
}

void UpdateBannerHost::attach(QWidget* window)
{
    auto* bar = new UpdateBannerView(banner_, banner_.openURL());
    // A size hint of 24 gives 30, one of 42 gives 42.
    const int height = std::max(minimumBarHeight, bar->sizeHint().height());
    if (UpdateBannerLogic::placement(candidate(*window).hasTitleBar) == UpdateBannerPlacement::titlebarAccessory) {
        if (auto* main = qobject_cast<QMainWindow*>(window)) {
            attachToMainWindow(main, bar, height);
        } else {
            auto* strip = new BarStrip(bar, window, height, true);
            accessory_ = strip;
        }
    } else {
        auto* main = qobject_cast<QMainWindow*>(window);
        QWidget* content = main ? main->centralWidget() : window;
        if (!content) {
            // A main window may have no central widget. The bar has no parent yet, so it must be
            // deleted here, and window_ stays null, which lets a later activation try again.
            delete bar;
            return;
        }
        overlay_ = new BarStrip(bar, content, height, false);
    }
    // Set only after the bar has a carrier, because a non-null window_ stops reattach() from
    // placing another.
    window_ = window;
}

void UpdateBannerHost::attachToMainWindow(QMainWindow* window, QWidget* bar, int height)
{
    auto* row = new QToolBar(window);
    row->setObjectName(QStringLiteral("UpdateBannerRow"));
    row->setMovable(false);
    row->setFloatable(false);
    // Otherwise the main window's context menu would offer to hide the row.
    row->toggleViewAction()->setVisible(false);
    row->setContentsMargins(0, 0, 0, 0);
    row->layout()->setContentsMargins(0, 0, 0, 0);
    row->layout()->setSpacing(0);
    row->setFixedHeight(height);
    row->addWidget(bar);
    // A row of its own right under the menu bar, above the window's own toolbars.
    if (QToolBar* first = firstTopToolBar(*window, row)) {
        window->insertToolBar(first, row);
        // The break goes before the old first toolbar, which pushes it to the next line and leaves
        // the row alone on its own. rowBefore_ keeps that toolbar so that removeBar() can take the
        // break out again.
        window->insertToolBarBreak(first);
        rowBefore_ = first;
    } else {
        window->addToolBar(Qt::TopToolBarArea, row);
    }
    row->show();
    accessory_ = row;
}

void UpdateBannerHost::removeBar()
{
    if (accessory_) {
        if (auto* row = qobject_cast<QToolBar*>(accessory_.data())) {
            if (auto* main = qobject_cast<QMainWindow*>(window_.data())) {
                // Null if the toolbar was destroyed in the meantime; its break then needs no
                // removal.
                if (rowBefore_)
                    main->removeToolBarBreak(rowBefore_);
                // This only takes the row out of the layout and hides it; the deletion follows
                // below.
                main->removeToolBar(row);
            }
        } else if (auto* strip = dynamic_cast<BarStrip*>(accessory_.data())) {
            strip->release();
        }
        // Later: this may run inside a click on one of the bar's buttons.
        accessory_->hide();
        accessory_->deleteLater();
    }
    if (overlay_) {
        // BarStrip has no Q_OBJECT macro, so qobject_cast cannot be used to recognise it.
        if (auto* strip = dynamic_cast<BarStrip*>(overlay_.data()))
            strip->release();
        overlay_->deleteLater();
    }
    // The old carrier lives on until its deferred deletion, so the pointers are cleared by hand; a
    // new bar can then be attached right away.
    accessory_.clear();
    overlay_.clear();
    rowBefore_.clear();
    window_.clear();
}

void UpdateBannerHost::detach()
{
    removeBar();
    if (observing_ && qApp)
        qApp->removeEventFilter(this);
    observing_ = false;
}

void UpdateBannerHost::observeWindows()
{
    if (observing_ || !qApp)
        return;
    qApp->installEventFilter(this);
    observing_ = true;
}

void UpdateBannerHost::reattach()
{
    // Checked again here because the call may come from a timer: the offer can have ended, or
    // another bar been placed, since it was queued.
    if (!banner_.offer() || window_)
        return;
    if (QWidget* window = bestWindow())
        attach(window);
}

bool UpdateBannerHost::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // The filter sees every event of the application, so the cheap test on the type comes first.
    if (type != QEvent::Hide && type != QEvent::WindowStateChange && type != QEvent::WindowActivate)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Child widgets hide and get activation events too; only top-level windows matter here.
    if (!widget || !widget->isWindow())
        return false;
    switch (type) {
    case QEvent::Hide:
        // Closing a window hides it.
        windowWentAway(widget);
        break;
    case QEvent::WindowStateChange:
        // Maximising or restoring also changes the state, and the bar stays through those.
        if (widget->isMinimized())
            windowWentAway(widget);
        break;
    // Only WindowActivate is left after the test above.
    default:
        windowBecameKey();
        break;
    }
    return false;
}

void UpdateBannerHost::windowWentAway(QWidget* window)
{
    if (!window_ || window_ != window)
        return;
    removeBar();
    // Once the window has finished going, so that it is not chosen again.
    QTimer::singleShot(0, this, &UpdateBannerHost::reattach);
}

void UpdateBannerHost::windowBecameKey()
{
    // While the bar is in a window, it stays there.
    if (!window_)
        reattach();
}

QWidget* UpdateBannerHost::bestWindow()
{
    const auto windows = candidates();
    std::vector<UpdateWindowCandidate> values;
    values.reserve(windows.size());
    for (const auto& [window, value] : windows)
        values.push_back(value);
    const auto chosen = UpdateBannerLogic::chooseWindow(values);
    if (!chosen)
        return nullptr;
    // The rules answer with an id, which is matched back to its widget in the same list.
    const auto found
        = std::find_if(windows.begin(), windows.end(), [&](const auto& pair) { return pair.second.id == *chosen; });
    return found == windows.end() ? nullptr : found->first;
}

std::vector<std::pair<QWidget*, UpdateWindowCandidate>> UpdateBannerHost::candidates()
{
    // Qt knows no stacking order: the active window is in front, then the newest before the
    // older. Windows never shown have no platform window yet, and are not on screen anyway.
    std::vector<QWidget*> windows;
    const QWindowList all = QGuiApplication::topLevelWindows();
    for (auto platform = all.rbegin(); platform != all.rend(); ++platform) {
        // Tested before winId(), which would create the platform window.
        if ((*platform)->handle() == nullptr)
            continue;
        // Gives null for a top-level QWindow that belongs to no widget.
        QWidget* widget = QWidget::find((*platform)->winId());
        if (widget && widget->isWindow() && std::find(windows.begin(), windows.end(), widget) == windows.end())
            windows.push_back(widget);
    }
    if (QWidget* active = QApplication::activeWindow()) {
        const auto found = std::find(windows.begin(), windows.end(), active);
        // Moves the active window to the front and keeps the order of the others: A, B, C with C
        // active becomes C, A, B.
        if (found != windows.end())
            std::rotate(windows.begin(), found, found + 1);
    }
    std::vector<std::pair<QWidget*, UpdateWindowCandidate>> paired;
    paired.reserve(windows.size());
    for (QWidget* window : windows)
        paired.emplace_back(window, candidate(*window));
    return paired;
}

UpdateWindowCandidate UpdateBannerHost::candidate(const QWidget& window)
{
    const Qt::WindowFlags flags = window.windowFlags();
    const Qt::WindowType type = window.windowType();
    const QRect frame = window.frameGeometry();
    UpdateWindowCandidate candidate;
    // The address is unique among living windows, which is enough because ids are compared only
    // within one list.
    candidate.id = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(&window));
    candidate.isVisible = window.isVisible();
    candidate.isMiniaturized = window.isMinimized();
    candidate.isKey = window.isActiveWindow();
    // Means that the window is a QMainWindow, not that it is the active one.
    candidate.isMain = qobject_cast<const QMainWindow*>(&window) != nullptr;
    candidate.canBecomeMain = type == Qt::Window;
    candidate.isNormalLevel = !flags.testFlag(Qt::WindowStaysOnTopHint) && !flags.testFlag(Qt::WindowStaysOnBottomHint);
    // A window-modal dialog with a parent counts as a sheet on platforms without real ones.
    candidate.isSheet = type == Qt::Sheet || (window.windowModality() == Qt::WindowModal && window.parentWidget());
    candidate.isPanel = type == Qt::Tool;
    candidate.isUpdaterWindow = isUpdaterWindow(window);
    candidate.hasTitleBar = hasTitleBar(window);
    candidate.width = frame.width();
    candidate.height = frame.height();
    return candidate;
}

bool UpdateBannerHost::isUpdaterWindow(const QWidget& window)
{
    // A window without the property yields an invalid QVariant, which reads as false.
    return window.property(StandardUserDriver::updaterWindowProperty).toBool();
}

bool UpdateBannerHost::canPlaceWindows()
{
    // A prefix test, so that variants such as "wayland-egl" match too.
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void UpdateBannerHost::centerUpdaterWindows(const QRectF& frame)
{
    if (!canPlaceWindows())
        return;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || !isUpdaterWindow(*window))
            continue;
        // The size includes the window frame, because move() positions a top-level window by its
        // frame.
        const QSize size = window->frameGeometry().size();
        // std::round takes halves away from zero.
        const auto x = static_cast<int>(std::round(frame.center().x() - size.width() / 2.0));
        // For a frame centred at (400, 300) and a window of 301 by 200, x is 249.5, rounded to
        // 250, and y is 200.
        const auto y = static_cast<int>(std::round(frame.center().y() - size.height() / 2.0));
        window->move(x, y);
    }
}

} // namespace vellumbry::app
