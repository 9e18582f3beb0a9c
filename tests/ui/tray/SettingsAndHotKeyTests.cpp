/*
 * Checks the tray's settings section, the hot key's refusal where X11 is absent, and sending the
 * newest request again, without a real tray icon or key grab. The section learns about the desktop
 * through functions that read the fixture, and each switch click is checked both in the stored
 * settings and in a count of applied changes. The sending tests use a local server whose handler
 * notes each path on its own threads, while the test pumps events until the run is over.
 */
#include "TrayFixture.h"

#include "shell/tray/MenuBarExtra.h"
#include "shell/tray/MenuBarSettingsSection.h"
#include "shell/tray/hotkey/GlobalHotKey.h"

#include "support/TestHTTPServer.h"

#include <QCheckBox>

#include <mutex>

namespace vellumbry::app::testing {
namespace {

using vellumbry::testing::TestHTTPServer;

struct Section : TrayFixture {
    bool tray = true;
    int applied = 0;
    std::optional<QString> hotKeyProblem;

    std::unique_ptr<MenuBarSettingsSection> make()
    {
        // The functions read the fixture's fields when called instead of copying them, so a test
        // can change hotKeyProblem after the section is made and the section still finds out.
        return std::make_unique<MenuBarSettingsSection>(model->settings(),
            MenuBarSettingsSection::Environment {
                [this] { return tray; }, [this] { ++applied; }, [this] { return hotKeyProblem; } });
    }

    // Tells a setting that was never stored from one stored as false: a missing or non-boolean
    // value gives nullopt.
    std::optional<bool> stored(const char* key) const
    {
        const QJsonValue value = model->settings().value(QString::fromLatin1(key));
        return value.isBool() ? std::optional<bool>(value.toBool()) : std::nullopt;
    }
};

TEST_F(Section, theHotKeySwitchFollowsTheTraySwitchAndEveryChangeIsAppliedAtOnce)
{
    auto section = make();
    QCheckBox* show = section->showSwitch();
    QCheckBox* shortcut = section->shortcutSwitch();
    EXPECT_EQ(show->text(), "Show in the system tray");
    EXPECT_EQ(shortcut->text(), "Ctrl+Alt+Super+Return sends the newest request again from any app");
    // First launch: nothing stored, the tray off, the key on but not to be changed yet.
    EXPECT_FALSE(show->isChecked());
    EXPECT_TRUE(show->isEnabled());
    EXPECT_TRUE(shortcut->isChecked());
    EXPECT_FALSE(shortcut->isEnabled());
    EXPECT_EQ(section->problem(), std::nullopt);

    show->click();
    EXPECT_EQ(stored("showInMenuBar"), true);
    EXPECT_EQ(applied, 1);
    EXPECT_TRUE(shortcut->isEnabled());
    // Enabling the key's switch writes nothing; its checked state is still the default, not a
    // stored choice.
    EXPECT_EQ(stored("menuBarShortcut"), std::nullopt);

    shortcut->click();
    EXPECT_EQ(stored("menuBarShortcut"), false);
    EXPECT_EQ(applied, 2);

    // Turning the tray off disables the key's switch, which keeps its value.
    show->click();
    EXPECT_EQ(stored("showInMenuBar"), false);
    EXPECT_FALSE(shortcut->isEnabled());
    EXPECT_FALSE(shortcut->isChecked());
    EXPECT_EQ(applied, 3);

    // A key the desktop refused is said in one line, while the key is wanted.
    hotKeyProblem = QStringLiteral("Another program holds Ctrl+Alt+Super+Return, so the hot key is unavailable.");
    // The key is still off from its earlier click, so turning the tray back on gives no problem to
    // tell. The next click turns the key on, and the line appears.
    show->click();
    EXPECT_EQ(section->problem(), std::nullopt);
    shortcut->click();
    EXPECT_EQ(section->problem(), hotKeyProblem);
}

TEST_F(Section, withoutATrayTheSettingIsOffAndDisabledWithItsReason)
{
    // Stored before the section is made, so the unchecked switch below shows what is in effect
    // rather than what is stored.
    model->settings().set(QStringLiteral("showInMenuBar"), true);
    tray = false;
    auto section = make();
    EXPECT_FALSE(section->showSwitch()->isChecked());
    EXPECT_FALSE(section->showSwitch()->isEnabled());
    EXPECT_FALSE(section->shortcutSwitch()->isEnabled());
    EXPECT_EQ(section->problem(), "This desktop has no system tray, so Vellumbry can\u2019t show one.");
    // The stored choice stays for a desktop that has one.
    EXPECT_EQ(stored("showInMenuBar"), true);
}

// Where there is no X11 (here: the offscreen platform) the key can't be had and says why.
TEST(GlobalHotKeyWithoutX11, refusesWithItsReason)
{
    GlobalHotKey key;
    bool pressed = false;
    EXPECT_FALSE(GlobalHotKey::x11Available());
    EXPECT_FALSE(key.registerKey([&] { pressed = true; }));
    EXPECT_FALSE(key.registered());
    ASSERT_TRUE(key.problem());
    EXPECT_TRUE(key.problem()->contains(QStringLiteral("X11"))) << key.problem()->toStdString();
    // Letting go after a refused registration is allowed, and it clears the reason as well.
    key.unregister();
    EXPECT_EQ(key.problem(), std::nullopt);
    EXPECT_FALSE(pressed);
}

struct SendNewest : TrayFixture {
    // The mutex and paths stand before the server because its handler uses both: members are built
    // in order and destroyed in reverse, so they exist for as long as the server does.
    std::mutex mutex; // guards paths, filled on the server's connection threads
    std::vector<std::string> paths;
    TestHTTPServer server { [this](TestHTTPServer::Exchange& exchange) {
        {
            // The lock ends with this block, so it is not held while the response goes out.
            const std::lock_guard lock(mutex);
            paths.push_back(exchange.request.target);
        }
        exchange.respond(200, { { "Content-Type", "text/plain" } }, "ok");
    } };

    // Returns a copy made under the lock, so callers can compare it without holding the mutex.
    std::vector<std::string> received()
    {
        const std::lock_guard lock(mutex);
        return paths;
    }
};

TEST_F(SendNewest, sendsTheFirstRowsRequestAsItIsNowAndNothingWhenThereIsNone)
{
    MenuBarExtra extra(*model, nullptr);
    // Nothing to send: only the alert sound.
    extra.sendNewestAgain();
    EXPECT_TRUE(model->history().entries.empty());

    Workspace& shop = open("Shop", { { "old.yml", server.url("/old") }, { "new.yml", server.url("/new") } });
    record(shop, "old.yml", 200);
    record(shop, "new.yml", 200);
    // Edited after its send was recorded: "/edited" at the server shows that the request is sent
    // as it stands now, not from the history's URL. As the later record, new.yml is the newest.
    APIRequest edited = model->request("new.yml", shop);
    edited.url = server.url("/edited");
    model->updateRequest(edited, shop);
    extra.sendNewestAgain();
    // The server sees the path before the app has the answer, so both conditions are needed;
    // otherwise the collection could be closed with the run still going.
    ASSERT_TRUE(pumpUntil([&] { return !received().empty() && !model->runState("new.yml", shop).running; }));
    EXPECT_EQ(received(), std::vector<std::string> { "/edited" });

    // A closed collection's requests are never sent again.
    model->closeWorkspace(shop);
    const std::size_t entries = model->history().entries.size();
    extra.sendNewestAgain();
    // Gives a send started by mistake a chance to show before the counts are compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(model->history().entries.size(), entries);
    EXPECT_EQ(received().size(), 1u);
}

TEST_F(SendNewest, untrustedScriptsWithNoWindowToAskInSendNothingAndLeaveNoQuestion)
{
    Workspace& shop = open("Shop", { { "a.yml", server.url("/a") } });
    APIRequest scripted = model->request("a.yml", shop);
    scripted.scripts.beforeRequest = "bru.setVar('x', 1);";
    model->updateRequest(scripted, shop);
    record(shop, "a.yml", 200);
    MenuBarExtra extra(*model, nullptr);
    extra.sendNewestAgain();
    // In the panel's test the question stays pending for the main window. Here there is none, and
    // a question left behind could not be answered, so it must be gone and the send dropped.
    EXPECT_EQ(model->pendingScripts(), std::nullopt);
    EXPECT_FALSE(model->runState("a.yml", shop).running);
    EXPECT_TRUE(received().empty());
}

TEST_F(SendNewest, withoutATrayNeitherIconNorKeyIsTaken)
{
    // The setting asks for the icon, so its absence after apply() is not the stored choice at
    // work.
    model->settings().set(QStringLiteral("showInMenuBar"), true);
    MenuBarExtra extra(*model, nullptr);
    extra.apply();
    EXPECT_FALSE(extra.iconShown());
    EXPECT_FALSE(extra.hotKeyHeld());
}

} // namespace
} // namespace vellumbry::app::testing
