#pragma once

// The fixture of the tests in this folder: the real app under Xvfb, in the test's own D-Bus
// session (CTest starts the program in one, with a keyring of its own, so that no other program
// shows up on that bus), and a helper reading it over AT-SPI as a screen reader does.
#include "accessibility/xvfb/AccessibilityProbe.h"

#include "support/AppProcess.h"
#include "support/WaitFor.h"
#include "support/XWindows.h"
#include "support/XdoTool.h"

#include "model/APIRequest.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace vellumbry::app::testing {

struct ProbedApp : ::testing::Test {
    AppProcess app;
    std::unique_ptr<AccessibilityProbe> probe;

    // Before the first fixture is made: the app takes the test's environment as it stood then.
    static void SetUpTestSuite()
    {
        // On for the app, as a screen reader running in the session turns it on.
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    }

    void SetUp() override
    {
        if (!XdoTool::available())
            GTEST_SKIP() << "needs an X display and xdotool: run under scripts/with-xvfb.sh";
    }

    // The app over a collection of this one request, shown, read by the helper `script` of this
    // folder; the keyboard goes to its window.
    void start(const APIRequest& request, const char* script)
    {
        app.writeCollectionOf(request);
        ASSERT_TRUE(app.start()) << app.errorOutput().toStdString();
        ASSERT_TRUE(app.waitForTitle(QString::fromStdString(request.name), probePatience))
            << "the request was not shown";
        probe = std::make_unique<AccessibilityProbe>(app.pid(), probeScript(script));
        ASSERT_TRUE(probe->ready()) << "the app is not on the AT-SPI bus: " << probe->errors().toStdString();
        // The focus the helper gives goes to the window with the keyboard (no window manager here).
        XWindows::focus(app.window());
    }

    // The showing element of that role and name, once there is one.
    std::optional<QJsonObject> waitForElement(const QString& role, const QString& name)
    {
        std::optional<QJsonObject> found;
        waitFor(
            [&] {
                const QJsonArray all = elements(probe->tree(), role, name);
                if (!all.isEmpty())
                    found = all.first().toObject();
                return found.has_value();
            },
            probePatience);
        return found;
    }

    // Gives the element the focus as a screen reader does, again while it does not have it: a
    // view made anew as the focus came may have taken the element's place.
    bool focusOn(const QString& role, const QString& name)
    {
        const bool focused = waitFor(
            [&] {
                const QJsonObject now = probe->focused();
                if (field(now, "role") == role && field(now, "name") == name)
                    return true;
                probe->act(role, name, QStringLiteral("SetFocus"));
                return false;
            },
            probePatience);
        if (!focused) {
            QStringList all;
            for (const QJsonValue& node : probe->tree())
                if (has(node, "states", "focused"))
                    all << field(node, "role") + QStringLiteral(" \"") + field(node, "name") + QStringLiteral("\"");
            ADD_FAILURE() << "the focus is on " << all.join(QStringLiteral(", ")).toStdString();
        }
        return focused;
    }

    // The events from now until one passes `wanted`, all of them when none did in time; `seen`
    // says whether one did.
    QJsonArray eventsUntil(const std::function<bool(const QJsonObject&)>& wanted, bool& seen)
    {
        QJsonArray collected;
        seen = waitFor(
            [&] {
                for (const QJsonValue& event : probe->events()) {
                    collected.append(event);
                    if (wanted(event.toObject()))
                        return true;
                }
                return false;
            },
            probePatience);
        return collected;
    }
};

// A sentence told to screen readers: a notification that shows.
inline bool isNotification(const QJsonObject& event)
{
    return field(event, "type") == QLatin1String("object:state-changed:showing")
        && event.value(QStringLiteral("detail1")).toInt() == 1 && field(event, "role") == QLatin1String("notification");
}

} // namespace vellumbry::app::testing
