#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;

namespace vellumbry::app {

class Settings;

// The tray's section of the settings window: "Show in the system tray" and the hot-key switch
// below it, which stays disabled (keeping its value) while the first is off. Every change is
// written at once and applied at once. Where the desktop has no tray the first switch is off and
// disabled, and a line says why; a hot key the desktop refuses is explained the same way.
class MenuBarSettingsSection : public QWidget {
    Q_OBJECT
public:
    // What the section asks of the running app.
    struct Environment {
        std::function<bool()> trayAvailable;
        // Applies the settings now (icon and hot key).
        std::function<void()> apply;
        // Why the hot key could not be had; none when it is held or not asked for.
        std::function<std::optional<QString>()> hotKeyProblem;
    };

    MenuBarSettingsSection(Settings& settings, Environment environment, QWidget* parent = nullptr);

    QCheckBox* showSwitch() const { return show_; }
    QCheckBox* shortcutSwitch() const { return shortcut_; }
    // The one-line reason under the switches, or none when there is nothing to say.
    std::optional<QString> problem() const;

    // Reads the settings and the desktop's state again.
    void refresh();

private:
    void store(const QString& key, bool on);

    Settings& settings_;
    Environment environment_;
    QCheckBox* show_;
    QCheckBox* shortcut_;
    QLabel* problem_;
    std::optional<QString> writeError_;
};

} // namespace vellumbry::app
