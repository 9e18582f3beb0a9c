/*
 * Checks how the app starts, meets an instance already running, and is asked to quit, along with
 * the desktop entry that sends it links. The display check, the instance channel, the signals and
 * the tray rule are called in this process, with made-up environments, sockets and settings in
 * temporary folders. Where output and exit code count, the built binary is run as a child with the
 * display variables removed.
 */
#include "shell/DisplayCheck.h"
#include "shell/InstanceChannel.h"
#include "shell/QuitSignals.h"
#include "shell/VellumbryApp.h"

#include "app/AppFakes.h"
#include "support/TempDir.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>
#include <map>

namespace vellumbry::app::testing {
namespace {

// Calls missingDisplay with a map in place of the real environment. A name that is absent gives
// nothing, while one set to "" gives an empty string; the cases below expect both to count as not
// set. No result means the start may go on.
std::optional<std::string> start(
    const std::map<std::string, std::string>& environment, const std::vector<std::string>& arguments = { "vellumbry" })
{
    return missingDisplay(
        [&](const std::string& name) -> std::optional<std::string> {
            const auto found = environment.find(name);
            return found == environment.end() ? std::nullopt : std::optional(found->second);
        },
        arguments);
}

} // namespace

TEST(Entry, aStartWithoutADisplaySaysSoInOneLine)
{
    struct Case {
        std::map<std::string, std::string> environment;
        std::vector<std::string> arguments;
        std::optional<std::string> missing; // what the line says is not set; none: the start goes on
    };
    // The cases fix the order of precedence: -platform beats QT_QPA_PLATFORM, which beats the
    // plain look at both display variables. With xcb asked for, a Wayland display does not help.
    // In a list such as "wayland;xcb" one usable entry is enough, and what follows a colon, as in
    // "xcb:nograb", does not change which display is needed.
    const std::vector<Case> cases {
        { {}, { "vellumbry" }, "DISPLAY and WAYLAND_DISPLAY are not set" },
        { { { "DISPLAY", "" } }, { "vellumbry" }, "DISPLAY and WAYLAND_DISPLAY are not set" },
        { { { "DISPLAY", ":99" } }, { "vellumbry" }, std::nullopt },
        { { { "WAYLAND_DISPLAY", "wayland-0" } }, { "vellumbry" }, std::nullopt },
        { { { "QT_QPA_PLATFORM", "xcb" }, { "WAYLAND_DISPLAY", "wayland-0" } }, { "vellumbry" }, "DISPLAY is not set" },
        { { { "QT_QPA_PLATFORM", "wayland;xcb" }, { "DISPLAY", ":0" } }, { "vellumbry" }, std::nullopt },
        { { { "QT_QPA_PLATFORM", "offscreen" } }, { "vellumbry" }, std::nullopt },
        { { { "QT_QPA_PLATFORM", "xcb:nograb" } }, { "vellumbry" }, "DISPLAY is not set" },
        { {}, { "vellumbry", "-platform", "offscreen" }, std::nullopt },
        { { { "QT_QPA_PLATFORM", "offscreen" } }, { "vellumbry", "-platform", "wayland" },
            "WAYLAND_DISPLAY is not set" },
    };
    for (const Case& example : cases) {
        const auto line = start(example.environment, example.arguments);
        // An assertion, because the code below dereferences both optionals.
        ASSERT_EQ(line.has_value(), example.missing.has_value());
        if (!line)
            continue;
        EXPECT_TRUE(line->starts_with("Vellumbry can\u2019t start: ")) << *line;
        // The parentheses are part of the match: "WAYLAND_DISPLAY is not set" contains "DISPLAY is
        // not set", and only the opening one tells the two apart.
        EXPECT_NE(line->find("(" + *example.missing + ")"), std::string::npos) << *line;
        EXPECT_EQ(line->find('\n'), std::string::npos);
    }
}

TEST(Entry, theBinarySaysItHasNoDisplayAndFails)
{
    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too, since a test session that sets it to offscreen would let the app
    // start without a display. The rest of the environment is kept.
    for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        environment.remove(name);
    app.setProcessEnvironment(environment);
    app.start(QStringLiteral(VELLUMBRY_APP_BINARY), {});
    ASSERT_TRUE(app.waitForFinished(20000));
    // The app has to end by itself with an error code; an abort would be reported as a crash exit.
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(app.exitCode(), 0);
    const QString said = QString::fromUtf8(app.readAllStandardError()).trimmed();
    // The closing line break was trimmed, so any one left would mean a second line.
    EXPECT_EQ(said.count('\n'), 0) << said.toStdString();
    EXPECT_TRUE(said.startsWith(QStringLiteral("Vellumbry can\u2019t start"))) << said.toStdString();
}

// Asked from a terminal for the version or for help, the app prints the answer and ends: no
// display is needed and no window opens, whatever links stand beside the option.
TEST(Entry, versionAndHelpAreAnsweredInTheTerminalWithoutAWindow)
{
    struct Case {
        QStringList arguments;
        QString printed; // the whole output, or how it begins when it ends with "…"
    };
    // The macro is a string literal joined to its neighbours by the compiler. The line is compared
    // whole, line break included.
    const QString version = QStringLiteral("Vellumbry " VELLUMBRY_APP_VERSION "\n");
    // Links beside the option change nothing, and help wins when both options are given.
    const std::vector<Case> cases {
        { { QStringLiteral("--version") }, version },
        { { QStringLiteral("vellumbry://open?path=/tmp/api"), QStringLiteral("--version") }, version },
        { { QStringLiteral("--help") }, QStringLiteral("Usage: vellumbry [LINK...]\n\u2026") },
        { { QStringLiteral("-h"), QStringLiteral("--version") }, QStringLiteral("Usage: vellumbry [LINK...]\n\u2026") },
    };
    for (const Case& example : cases) {
        QProcess app;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
            environment.remove(name);
        app.setProcessEnvironment(environment);
        app.start(QStringLiteral(VELLUMBRY_APP_BINARY), example.arguments);
        ASSERT_TRUE(app.waitForFinished(20000));
        const std::string context = example.arguments.join(' ').toStdString();
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << context;
        EXPECT_EQ(app.exitCode(), 0) << context;
        // Nothing may be said about the display, though none is set.
        EXPECT_EQ(QString::fromUtf8(app.readAllStandardError()), QString()) << context;
        const QString printed = QString::fromUtf8(app.readAllStandardOutput());
        // The "…" is only a mark in the expected text: chopped(1) takes it off and the rest must
        // be how the output begins. The options listed further on are checked by one sample,
        // --version.
        if (example.printed.endsWith(QChar(0x2026))) {
            EXPECT_TRUE(printed.startsWith(example.printed.chopped(1))) << context << ": " << printed.toStdString();
            EXPECT_TRUE(printed.contains(QStringLiteral("--version"))) << printed.toStdString();
        } else {
            EXPECT_EQ(printed, example.printed) << context;
        }
    }
}

// The channels share one socket path, so the first to start listens and the later ones hand over.
// The mask 0x0077 covers Qt's permission bits for group and others, which must all be clear.
TEST(Entry, aLaterStartHandsItsArgumentsToTheRunningOne)
{
    vellumbry::testing::TempDir runtime;
    const QString path = InstanceChannel::socketPath(QString::fromStdString(runtime.path().string()));
    InstanceChannel first(path);
    ASSERT_EQ(first.start({}), InstanceChannel::Start::listening) << first.error().toStdString();
    // The socket's folder is the user's alone.
    EXPECT_EQ(QFileInfo(QFileInfo(path).absolutePath()).permissions() & 0x0077, 0);

    // Connected before the second start, so that its message can't be missed.
    QSignalSpy received(&first, &InstanceChannel::received);
    InstanceChannel second(path);
    EXPECT_EQ(second.start({ "vellumbry://open?path=/tmp/a", "second" }), InstanceChannel::Start::handedOver);
    ASSERT_TRUE(received.wait(5000));
    // takeFirst() also empties the spy, leaving the next check with its own message alone.
    EXPECT_EQ(received.takeFirst().at(0).toStringList(), (QStringList { "vellumbry://open?path=/tmp/a", "second" }));

    InstanceChannel third(path);
    // A start without arguments still reaches the running app, as an empty list.
    EXPECT_EQ(third.start({}), InstanceChannel::Start::handedOver);
    ASSERT_TRUE(received.wait(5000));
    EXPECT_TRUE(received.takeFirst().at(0).toStringList().isEmpty());
}

TEST(Entry, aSocketLeftByAnEndedInstanceIsTakenOver)
{
    vellumbry::testing::TempDir runtime;
    const QString path = InstanceChannel::socketPath(QString::fromStdString(runtime.path().string()));
    {
        // Its scope ends the channel before the next one starts, so nobody is listening on the
        // path any more.
        InstanceChannel ended(path);
        ASSERT_EQ(ended.start({}), InstanceChannel::Start::listening);
    }
    // A file where the socket was, answering nobody.
    QFile stale(path);
    // Opening for writing creates a plain file at the path, whether or not the ended channel
    // removed its socket. It stands in for the leftover of an instance that could not tidy up.
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    InstanceChannel next(path);
    // With no one answering there, the new instance has to clear the path and listen, neither
    // handing over nor giving up.
    EXPECT_EQ(next.start({}), InstanceChannel::Start::listening) << next.error().toStdString();
}

TEST(Entry, onlyAWholeMessageOfTheAppIsTaken)
{
    // The accented text checks that characters outside ASCII survive the round trip.
    const QStringList arguments { "vellumbry://request?url=https%3A%2F%2Fa.test", "\u00E9t\u00E9" };
    EXPECT_EQ(InstanceChannel::decode(InstanceChannel::encode(arguments)), arguments);
    // An empty list is a valid message and differs from the empty optional that decode() returns
    // for a bad one.
    EXPECT_EQ(InstanceChannel::decode(InstanceChannel::encode({})), QStringList());
    const QByteArray whole = InstanceChannel::encode(arguments);
    // Three bytes short, one byte too many, another protocol's request and no bytes at all: each
    // is refused whole, with no part of the arguments returned.
    EXPECT_FALSE(InstanceChannel::decode(whole.left(whole.size() - 3)));
    EXPECT_FALSE(InstanceChannel::decode(whole + "x"));
    EXPECT_FALSE(InstanceChannel::decode(QByteArray("GET / HTTP/1.1\r\n\r\n")));
    EXPECT_FALSE(InstanceChannel::decode(QByteArray()));

    vellumbry::testing::TempDir runtime;
    const QString path = InstanceChannel::socketPath(QString::fromStdString(runtime.path().string()));
    InstanceChannel running(path);
    ASSERT_EQ(running.start({}), InstanceChannel::Start::listening);
    QSignalSpy received(&running, &InstanceChannel::received);
    QLocalSocket flood;
    flood.connectToServer(path);
    ASSERT_TRUE(flood.waitForConnected(2000));
    const QByteArray chunk(64 * 1024, 'x');
    // A valid message for "a" followed by messageLimit further bytes: the total passes the limit
    // by the length of the valid part, so a good beginning must not be enough.
    QByteArray message = InstanceChannel::encode({ "a" });
    message.append(QByteArray(InstanceChannel::messageLimit, 'x'));
    flood.write(message);
    flood.flush();
    // Either end will do: the channel has dropped the connection, perhaps with bytes still unsent,
    // or everything has been written.
    EXPECT_TRUE(pumpUntil([&] { return flood.state() == QLocalSocket::UnconnectedState || !flood.bytesToWrite(); }));
    flood.disconnectFromServer();
    QCoreApplication::processEvents();
    EXPECT_FALSE(received.wait(300));
}

TEST(Entry, aTermSignalAsksTheAppToQuit)
{
    // Has to exist before the signals are raised: by default SIGTERM and SIGHUP would end the test
    // process itself.
    QuitSignals quitting;
    QSignalSpy asked(&quitting, &QuitSignals::quitRequested);
    std::raise(SIGTERM);
    EXPECT_TRUE(asked.wait(2000));
    // A second signal of another kind is also reported, so the first has not used up the handling.
    std::raise(SIGHUP);
    EXPECT_TRUE(asked.wait(2000));
}

TEST(Entry, theTrayKeepsTheAppRunningWithoutWindows)
{
    vellumbry::testing::TempDir home;
    Settings settings(home / "settings.json");
    // The second argument says whether there is a tray. With the setting not yet stored, the last
    // window closing ends the app even though there is one.
    EXPECT_TRUE(quitsWithLastWindow(settings, true));
    settings.set(QStringLiteral("showInMenuBar"), true);
    EXPECT_FALSE(quitsWithLastWindow(settings, true));
    // Without a tray nothing would be left to reach the app by.
    EXPECT_TRUE(quitsWithLastWindow(settings, false));
    // Only a real boolean true switches it on; the string "yes" counts as off.
    settings.set(QStringLiteral("showInMenuBar"), "yes");
    EXPECT_TRUE(quitsWithLastWindow(settings, true));
}

TEST(Entry, theDesktopEntryIsValidAndHandlesTheAppsLinks)
{
    const QString entry = QStringLiteral(VELLUMBRY_SOURCE_ROOT "/VellumbryApp/shell/desktop/vellumbry.desktop");
    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"), { entry });
    // waitForFinished() also returns false when the program could not be started, hence the hint
    // in the message.
    ASSERT_TRUE(validate.waitForFinished(20000)) << "desktop-file-validate is missing: run scripts/setup.sh";
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The line breaks on both sides make each match a whole line. The MimeType line registers the
    // app for vellumbry: links, and %u in Exec is where the desktop puts the link; the validator
    // alone would accept an entry without either.
    EXPECT_TRUE(text.contains(QStringLiteral("\nMimeType=x-scheme-handler/vellumbry;\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=vellumbry %u\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nIcon=vellumbry\n")));
}

} // namespace vellumbry::app::testing
