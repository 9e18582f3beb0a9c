#include "MenuBarExtra.h"

#include "MenuBarPanel.h"
#include "MenuBarSettings.h"

#include "shell/MainWindow.h"

#include "AppModel.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QSystemTrayIcon>

namespace vellumbry::app {

MenuBarExtra::MenuBarExtra(AppModel& model, MainWindow* window, QObject* parent)
    : QObject(parent)
    , model_(model)
    , window_(window)
{
    connect(&hotKey_, &GlobalHotKey::stateChanged, this, &MenuBarExtra::changed);
}

MenuBarExtra::~MenuBarExtra() = default;

bool MenuBarExtra::trayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool MenuBarExtra::iconShown() const
{
    return icon_ && icon_->isVisible();
}

void MenuBarExtra::apply()
{
    const bool show = showInMenuBar(model_.settings()) && trayAvailable();
    if (show && !icon_) {
        icon_ = std::make_unique<QSystemTrayIcon>(QApplication::windowIcon());
        icon_->setToolTip(QStringLiteral("Vellumbry"));
        connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context)
                showPanel();
        });
    }
    if (icon_)
        icon_->setVisible(show);
    if (!show && panel_)
        panel_->hide();
    applyMenuBarHotKey();
    emit changed();
}

void MenuBarExtra::applyMenuBarHotKey()
{
    // The key belongs to the tray: where no icon can be shown it is not taken either.
    if (wantsMenuBarHotKey(model_.settings()) && trayAvailable())
        hotKey_.registerKey([this] { sendNewestAgain(); });
    else
        hotKey_.unregister();
}

void MenuBarExtra::sendNewestAgain()
{
    const auto newest = model_.recentSends(1);
    if (newest.empty()) {
        QApplication::beep();
        return;
    }
    model_.send(newest.front().request.id, *newest.front().workspace);
    if (!model_.pendingScripts())
        return;
    // The send waits for the user to trust the collection's scripts: the main window asks, so
    // it comes forward when it is open. With no window to ask in, nothing is sent.
    if (window_ && window_->isVisible()) {
        openMainWindow();
        return;
    }
    model_.cancelPendingScripts();
    QApplication::beep();
}

MenuBarPanel& MenuBarExtra::panel()
{
    if (!panel_) {
        panel_ = std::make_unique<MenuBarPanel>(model_,
            MenuBarPanel::Actions { [this] {
                                       if (panel_)
                                           panel_->hide();
                                       openMainWindow();
                                   },
                [this] {
                    if (panel_)
                        panel_->hide();
                    if (window_)
                        window_->showSettings();
                },
                [] { QApplication::quit(); } });
        panel_->setWindowFlags(Qt::Popup);
        // Not shown on a popup, but how the desktop and its tools tell the panel apart.
        panel_->setWindowTitle(QStringLiteral("Vellumbry Tray Panel"));
    }
    return *panel_;
}

void MenuBarExtra::showPanel()
{
    MenuBarPanel& shown = panel();
    shown.refresh();
    shown.adjustSize();
    const QRect at = icon_ ? icon_->geometry() : QRect();
    const QPoint anchor = at.isValid() ? at.center() : QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(anchor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), shown.size());
    const QSize size = shown.size();
    // Under the icon when the tray is at the top, over it when at the bottom, inside the screen.
    int y = at.isValid() ? at.bottom() + 1 : anchor.y();
    if (y + size.height() > room.bottom())
        y = (at.isValid() ? at.top() : anchor.y()) - size.height();
    const int x
        = std::clamp(anchor.x() - size.width() / 2, room.left(), std::max(room.left(), room.right() - size.width()));
    shown.move(x, std::clamp(y, room.top(), std::max(room.top(), room.bottom() - size.height())));
    shown.show();
    shown.raise();
    shown.activateWindow();
}

void MenuBarExtra::openMainWindow()
{
    if (window_)
        window_->present();
}

} // namespace vellumbry::app
