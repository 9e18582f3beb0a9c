/*
 * Drives the tray settings section as a user would: the test shows it in its own window, clicks
 * its two switches through XdoTool, and after each click checks the settings file and the problem
 * the section reports. The second callback counts its calls, and the test waits for that count
 * before it reads anything.
 */
#include "shell/tray/MenuBarSettingsSection.h"

#include "support/Screenshot.h"
#include "support/WaitFor.h"
#include "support/XdoTool.h"

#include "Settings.h"
#include "support/TempDir.h"

#include <QCheckBox>
#include <QWindow>

#include <gtest/gtest.h>

namespace vellumbry::app::testing {

// The section in a window of its own, switched with real clicks: the file holds the choice at
// once, and a key another program holds is said under the switches.
TEST(TraySettingsSection, realClicksWriteTheSettingsAndTheReasonShows)
{
    ASSERT_TRUE(XdoTool::available());
    vellumbry::testing::TempDir home;
    Settings settings(home / "settings.json");
    int applied = 0;
    MenuBarSettingsSection section(settings,
        { [] { return true; }, [&] { ++applied; },
            [] {
                return std::optional<QString>(
                    QStringLiteral("Another program holds Ctrl+Alt+Super+Return, so the hot key is unavailable."));
            } });
    section.setWindowTitle(QStringLiteral("System Tray"));
    section.resize(520, 160);
    section.show();
    ASSERT_TRUE(waitFor([&] { return section.isVisible() && section.windowHandle()->isExposed(); }));

    XdoTool::click(section.showSwitch(), QPoint(8, section.showSwitch()->height() / 2));
    ASSERT_TRUE(waitFor([&] { return applied == 1; }));
    // A second Settings on the same path reads the file anew, so the value can't come from the
    // memory of the object the section works with.
    Settings reread(home / "settings.json");
    EXPECT_EQ(reread.value(QStringLiteral("showInMenuBar")), QJsonValue(true));
    EXPECT_TRUE(section.shortcutSwitch()->isEnabled());
    EXPECT_TRUE(section.problem().has_value());
    settle();
    screenshot(&section, QStringLiteral("tray-settings-section"));

    XdoTool::click(section.shortcutSwitch(), QPoint(8, section.shortcutSwitch()->height() / 2));
    ASSERT_TRUE(waitFor([&] { return applied == 2; }));
    EXPECT_EQ(Settings(home / "settings.json").value(QStringLiteral("menuBarShortcut")), QJsonValue(false));
    // The callback still returns its sentence here, so an empty problem shows that the section
    // drops it once the shortcut is off.
    EXPECT_EQ(section.problem(), std::nullopt);
}

} // namespace vellumbry::app::testing
