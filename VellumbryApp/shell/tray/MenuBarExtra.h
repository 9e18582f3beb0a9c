#pragma once

#include "hotkey/GlobalHotKey.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QSystemTrayIcon;

namespace vellumbry::app {

class AppModel;
class MainWindow;
class MenuBarPanel;

// The app's place in the system tray: the icon with its panel, and the global hot key that
// sends the newest request again. Both follow the settings "showInMenuBar" and
// "menuBarShortcut" whenever `apply()` runs: at launch and after every change of either. A
// desktop without a tray shows no icon and holds no key. Main thread only.
class MenuBarExtra : public QObject {
    Q_OBJECT
public:
    MenuBarExtra(AppModel& model, MainWindow* window, QObject* parent = nullptr);
    ~MenuBarExtra() override;

    // Whether this desktop has a system tray now.
    static bool trayAvailable();

    // Shows or hides the icon and takes or lets go the hot key, to match the settings.
    void apply();
    // Takes the hot key while the icon is shown and the shortcut is on; else lets it go.
    void applyMenuBarHotKey();
    // The hot key's action: sends the newest recent request again, in the background.
    void sendNewestAgain();

    bool iconShown() const;
    bool hotKeyHeld() const { return hotKey_.registered(); }
    // Why the hot key could not be had, once it was asked for.
    std::optional<QString> hotKeyProblem() const { return hotKey_.problem(); }
    // The panel, made the first time it is asked for.
    MenuBarPanel& panel();
    // Shows the panel at the icon.
    void showPanel();

signals:
    // The icon came or went, or the hot key was taken, let go or refused.
    void changed();

private:
    void openMainWindow();

    AppModel& model_;
    QPointer<MainWindow> window_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::unique_ptr<MenuBarPanel> panel_;
    GlobalHotKey hotKey_;
};

} // namespace vellumbry::app
