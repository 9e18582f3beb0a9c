/*
 * Holds Ctrl+Alt+Super+Return as a global key by grabbing it on the X11 root window, and explains
 * in problem_ when that fails. registerKey() finds the key code, takes the grabs and installs a
 * native event filter; the filter recognises the key press and queues the action. grabs_, keycode_
 * and root_ belong together, since release() needs all three to give the key back. Without X11
 * support in the build, registering just reports the problem.
 */
#include "GlobalHotKey.h"

#include <QGuiApplication>
#include <QMetaObject>

#if VELLUMBRY_HAS_XCB
#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <cstdlib>
#include <memory>
#endif

namespace vellumbry::app {

namespace {

#if VELLUMBRY_HAS_XCB
constexpr xcb_keysym_t returnKeysym = 0xff0d;
constexpr std::uint16_t hotKeyModifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
// The locks that may be on while the key is pressed: CapsLock, and NumLock on its usual Mod2.
constexpr std::uint16_t lockModifiers[] = { 0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2 };
// The modifiers that tell one key combination from another; locks and buttons are left out.
constexpr std::uint16_t significantModifiers
    = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;
// The X11 error code for a grab that another client already holds.
constexpr std::uint8_t badAccess = 10;

// XCB hands out replies and errors allocated with malloc, so they go back through free() and not
// delete.
struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <class T> using Reply = std::unique_ptr<T, FreeDeleter>;

xcb_connection_t* x11Connection()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The first key code that gives Return, or 0.
std::uint8_t returnKeycode(xcb_connection_t* connection)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    const Reply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr));
    if (!mapping || mapping->keysyms_per_keycode == 0)
        return 0;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int total = xcb_get_keyboard_mapping_keysyms_length(mapping.get());
    for (int index = 0; index < total; ++index) {
        // The keysyms lie in groups, one group for each key code. With a lowest code of 8 and 7
        // keysyms per code, index 196 belongs to code 8 + 196 / 7 = 36.
        if (keysyms[index] == returnKeysym)
            return static_cast<std::uint8_t>(setup->min_keycode + index / mapping->keysyms_per_keycode);
    }
    return 0;
}
#endif

} // namespace

GlobalHotKey::GlobalHotKey(QObject* parent)
    : QObject(parent)
{
}

GlobalHotKey::~GlobalHotKey()
{
    release();
    // The filter can stay installed after the key is released, so it is removed separately, and
    // only while the application object still exists.
    if (filtering_ && qApp)
        qApp->removeNativeEventFilter(this);
}

bool GlobalHotKey::x11Available()
{
#if VELLUMBRY_HAS_XCB
    return x11Connection() != nullptr;
#else
    return false;
#endif
}

bool GlobalHotKey::registerKey(std::function<void()> action)
{
    // Must come before keycode_ and root_ are set anew, because the old grabs are undone with the
    // old values.
    release();
    action_ = std::move(action);
    problem_.reset();
#if VELLUMBRY_HAS_XCB
    xcb_connection_t* connection = x11Connection();
    if (!connection) {
        problem_ = QStringLiteral("The hot key needs an X11 session, and this desktop doesn\u2019t run one.");
        emit stateChanged();
        return false;
    }
    keycode_ = returnKeycode(connection);
    if (keycode_ == 0) {
        problem_ = QStringLiteral("The hot key is unavailable: this keyboard has no Return key.");
        emit stateChanged();
        return false;
    }
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // X11 matches a grab's modifiers exactly, so a single grab would not fire with CapsLock or
    // NumLock on. Each combination of the two gets its own.
    for (const std::uint16_t locks : lockModifiers) {
        const auto modifiers = static_cast<std::uint16_t>(hotKeyModifiers | locks);
        // Events go to the root window even while one of the app's own windows has the focus.
        const Reply<xcb_generic_error_t> error(xcb_request_check(connection,
            xcb_grab_key_checked(connection, 0, root_, modifiers, keycode_, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
        // xcb_request_check() waits for the server's answer; null means the grab was granted.
        if (error) {
            problem_ = error->error_code == badAccess
                ? QStringLiteral("Another program holds %1, so the hot key is unavailable.")
                      .arg(QStringLiteral("Ctrl+Alt+Super+Return"))
                : QStringLiteral("The desktop refused the hot key.");
            // Gives back the grabs already taken, so the key is held with every lock combination
            // or not at all. release() leaves problem_ in place for the listeners of
            // stateChanged().
            release();
            emit stateChanged();
            return false;
        }
        grabs_.push_back(modifiers);
    }
    // The filter survives release(), so registering again must not install it twice.
    if (!filtering_) {
        qApp->installNativeEventFilter(this);
        filtering_ = true;
    }
    emit stateChanged();
    return true;
#else
    problem_ = QStringLiteral("The hot key needs an X11 session, and this build has no X11 support.");
    emit stateChanged();
    return false;
#endif
}

void GlobalHotKey::unregister()
{
    // Taken before the state is cleared, so that stateChanged() goes out only when there was a key
    // or a problem to clear.
    const bool had = registered() || problem_;
    release();
    action_ = nullptr;
    problem_.reset();
    if (had)
        emit stateChanged();
}

void GlobalHotKey::release()
{
#if VELLUMBRY_HAS_XCB
    if (grabs_.empty())
        return;
    if (xcb_connection_t* connection = x11Connection()) {
        for (const std::uint16_t modifiers : grabs_)
            xcb_ungrab_key(connection, keycode_, root_, modifiers);
        // The ungrab requests wait in XCB's buffer until they are flushed; another program could
        // not take the key before that.
        xcb_flush(connection);
    }
#endif
    grabs_.clear();
}

bool GlobalHotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result)
{
    (void)result;
#if VELLUMBRY_HAS_XCB
    if (grabs_.empty() || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks events that a client sent, so it is masked off before the type is
    // compared.
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    const auto* press = static_cast<const xcb_key_press_event_t*>(message);
    // Control, Mod1 and Mod4 give a state of 0x4c. CapsLock makes it 0x4e, which the mask brings
    // back to 0x4c, while Shift makes it 0x4d and is turned down.
    if (press->event != root_ || press->detail != keycode_ || (press->state & significantModifiers) != hotKeyModifiers)
        return false;
    // The action may open windows and start sends: it runs once this event is done with.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // unregister() may have cleared the action between the key press and this queued call.
            if (action_)
                action_();
        },
        Qt::QueuedConnection);
    // The press is used up here, so Qt does not handle it any further.
    return true;
#else
    (void)eventType;
    (void)message;
    return false;
#endif
}

} // namespace vellumbry::app
