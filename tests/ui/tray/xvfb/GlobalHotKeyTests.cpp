#include "shell/tray/hotkey/GlobalHotKey.h"

#include "support/WaitFor.h"
#include "support/XdoTool.h"

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace vellumbry::app::testing {
namespace {

using namespace std::chrono_literals;

// Another program on the display: a connection of its own that grabs the same key.
struct OtherProgram {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;

    ~OtherProgram() { xcb_disconnect(connection); }

    // True when the server let this program have Ctrl+Alt+Super+<keycode>.
    bool grab(xcb_keycode_t keycode)
    {
        const auto modifiers = static_cast<std::uint16_t>(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4);
        xcb_generic_error_t* error = xcb_request_check(connection,
            xcb_grab_key_checked(connection, 0, root, modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        const bool granted = error == nullptr;
        std::free(error);
        return granted;
    }
};

// The key code of Return in the display's keyboard map.
xcb_keycode_t returnKeycode()
{
    OtherProgram reader;
    const xcb_setup_t* setup = xcb_get_setup(reader.connection);
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
        reader.connection, xcb_get_keyboard_mapping(reader.connection, setup->min_keycode, count), nullptr);
    xcb_keycode_t found = 0;
    if (mapping) {
        const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping);
        const int total = xcb_get_keyboard_mapping_keysyms_length(mapping);
        for (int index = 0; index < total && found == 0; ++index) {
            if (keysyms[index] == 0xff0d)
                found = static_cast<xcb_keycode_t>(setup->min_keycode + index / mapping->keysyms_per_keycode);
        }
        std::free(mapping);
    }
    return found;
}

} // namespace

TEST(GlobalHotKeyOnX11, takesTheKeyWithTheLocksOnAndLetsItGo)
{
    ASSERT_TRUE(XdoTool::available());
    ASSERT_TRUE(GlobalHotKey::x11Available());
    GlobalHotKey key;
    int presses = 0;
    ASSERT_TRUE(key.registerKey([&] { ++presses; })) << key.problem().value_or(QString()).toStdString();
    EXPECT_TRUE(key.registered());
    EXPECT_EQ(key.problem(), std::nullopt);
    // Registering again replaces the grab and the action: one press, one call.
    int replaced = 0;
    ASSERT_TRUE(key.registerKey([&] { ++replaced; }));

    XdoTool::key({ QStringLiteral("ctrl+alt+super+Return") });
    EXPECT_TRUE(waitFor([&] { return replaced == 1; }, 10s));
    // With NumLock on, and with CapsLock on, the key still counts.
    for (const char* lock : { "Num_Lock", "Caps_Lock" }) {
        XdoTool::key({ QString::fromLatin1(lock) });
        XdoTool::key({ QStringLiteral("ctrl+alt+super+Return") });
        XdoTool::key({ QString::fromLatin1(lock) });
    }
    EXPECT_TRUE(waitFor([&] { return replaced == 3; }, 10s)) << replaced;
    // The action it replaced is never called.
    EXPECT_EQ(presses, 0);

    // Let go, the key is free for other programs.
    key.unregister();
    EXPECT_FALSE(key.registered());
    OtherProgram other;
    EXPECT_TRUE(other.grab(returnKeycode()));
}

TEST(GlobalHotKeyOnX11, aKeyAnotherProgramHoldsIsRefusedWithItsReason)
{
    OtherProgram other;
    ASSERT_TRUE(other.grab(returnKeycode()));
    GlobalHotKey key;
    EXPECT_FALSE(key.registerKey([] {}));
    EXPECT_FALSE(key.registered());
    EXPECT_EQ(key.problem(), "Another program holds Ctrl+Alt+Super+Return, so the hot key is unavailable.");
}

} // namespace vellumbry::app::testing
