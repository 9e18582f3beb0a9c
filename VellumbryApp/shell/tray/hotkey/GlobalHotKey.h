#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vellumbry::app {

// The one system-wide key of the app, Ctrl+Alt+Super+Return, held through a key grab on the X
// root window (with NumLock and CapsLock variants, so the locks don't matter) and read from the
// event stream by a native event filter. Main thread only: the grab, its release and the action
// all happen there, so nothing is locked. Without X11 (Wayland, offscreen) the key can't be had
// and `problem()` says why in one sentence.
class GlobalHotKey : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit GlobalHotKey(QObject* parent = nullptr);
    ~GlobalHotKey() override;

    // Takes the key with this action, replacing any earlier grab and action. False when the key
    // could not be had; `problem()` then says why.
    bool registerKey(std::function<void()> action);
    // Lets the key go and forgets the action; nothing when none is held.
    void unregister();

    bool registered() const { return !grabs_.empty(); }
    // Why the last registration failed; none while the key is held or was never asked for.
    const std::optional<QString>& problem() const { return problem_; }

    // Whether X11 is there to grab keys on at all.
    static bool x11Available();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    // The key was taken or let go, or a registration failed.
    void stateChanged();

private:
    void release();

    std::function<void()> action_;
    // The modifier sets grabbed on the root window, to be let go again.
    std::vector<std::uint16_t> grabs_;
    std::uint8_t keycode_ = 0;
    std::uint32_t root_ = 0;
    std::optional<QString> problem_;
    bool filtering_ = false;
};

} // namespace vellumbry::app
