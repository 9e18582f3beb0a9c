// The question that comes when a teammate's commit changes the URL the user is typing into, as a
// screen reader reads it over AT-SPI and as the screen shows it: the keys in both URLs are named
// "a secret value", never shown.
#include "accessibility/xvfb/AccessibilityProbe.h"

#include "support/AppProcess.h"
#include "support/GitRepository.h"
#include "support/WaitFor.h"
#include "support/XWindows.h"
#include "support/XdoTool.h"

#include "app/AppFakes.h"

#include <gtest/gtest.h>

#include <csignal>

namespace vellumbry::app::testing {
namespace {

using namespace std::chrono_literals;
using vellumbry::testing::commitAll;
using vellumbry::testing::git;
namespace fs = std::filesystem;

// What the real app may take on a busy machine, sanitizers included.
constexpr auto patience = 30s;

// Every text a screen reader is given of the elements at and under `path`: names, descriptions and
// texts.
QStringList textsUnder(const QJsonArray& tree, const QJsonArray& path)
{
    QStringList texts;
    for (const QJsonValue& node : tree) {
        const QJsonArray at = node.toObject().value(QStringLiteral("path")).toArray();
        if (at.size() < path.size() || !std::equal(path.begin(), path.end(), at.begin()))
            continue;
        texts << field(node, "name") << field(node, "description") << textOf(node);
    }
    texts.removeAll(QString());
    return texts;
}

} // namespace

TEST(SecretQuestion, theQuestionNamesTheKeysInBothURLsASecretValueOnScreenAndToAScreenReader)
{
    if (!XdoTool::available())
        GTEST_SKIP() << "needs an X display and xdotool: run under scripts/with-xvfb.sh";
    // On for the app, as a screen reader running in the session turns it on.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    AppProcess app;
    const fs::path api = app.scratch() / "api";
    const std::string base = "http://127.0.0.1:9";
    fs::create_directories(api);
    git(api, { QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main") });
    writeFile(api / "opencollection.yml", "opencollection: 1.0.0\n\ninfo:\n  name: Team API\n");
    writeFile(api / "Users.yml", requestFile("Users", 1, "GET", base + "/users"));
    commitAll(api, "main");
    git(api, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("feature") });
    writeFile(api / "Users.yml", requestFile("Users", 1, "GET", base + "/v2/users?token=sk-THEIRS-SECRET-999"));
    commitAll(api, "the teammate's key");
    git(api, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main") });
    app.writeSettings({}, { api });

    ASSERT_TRUE(app.start()) << app.errorOutput().toStdString();
    ASSERT_TRUE(app.waitForTitle(QStringLiteral("Users \u2014 Team API"), patience)) << app.errorOutput().toStdString();
    ASSERT_TRUE(XWindows::drawn(app.window(), patience));
    AccessibilityProbe probe(app.pid(), probeScript("atspi_probe.py"));
    ASSERT_TRUE(probe.ready()) << "the app is not on the AT-SPI bus: " << probe.errors().toStdString();

    // The app held still while the keys and the checkout reach it, so that it takes up the keys
    // first, as they came: on a busy machine its save could otherwise come before the checkout,
    // which Git would then refuse. What the typing tells a reader is the URL field's own (a text).
    app.key({ QStringLiteral("ctrl+l"), QStringLiteral("End") });
    probe.events();
    ::kill(static_cast<pid_t>(app.pid()), SIGSTOP);
    XdoTool::type(QStringLiteral("?token=sk-MINE-SECRET-111"));
    const std::string checkout = git(api, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("feature") });
    ::kill(static_cast<pid_t>(app.pid()), SIGCONT);
    ASSERT_EQ(checkout, "");

    // The question as a window of its own on the bus, its sentence read.
    QJsonArray tree;
    QJsonArray questionPath;
    const QString urlLine = QStringLiteral(
        "URL: yours %1/users?token=(a secret value), the file\u2019s %1/v2/users?token=(a secret value)")
                                .arg(QString::fromStdString(base));
    const bool asked = waitFor(
        [&] {
            tree = probe.tree();
            for (const QJsonValue& node : tree) {
                const QJsonArray path = node.toObject().value(QStringLiteral("path")).toArray();
                if (path.size() == 1 && field(node, "role") != QLatin1String("frame"))
                    questionPath = path;
            }
            return !questionPath.isEmpty() && textsUnder(tree, questionPath).join(QLatin1Char('\n')).contains(urlLine);
        },
        patience);
    const QStringList read = textsUnder(tree, questionPath);
    ASSERT_TRUE(asked) << read.join(QLatin1Char('\n')).toStdString();
    const std::string alert = app.waitForWindow(QStringLiteral("^Vellumbry$"), patience);
    ASSERT_FALSE(alert.empty());
    ASSERT_TRUE(XWindows::still(alert, patience));
    XWindows::screenshot(alert, QStringLiteral("secret-question"));

    for (const QString& secret : { QStringLiteral("SECRET-111"), QStringLiteral("SECRET-999") }) {
        EXPECT_FALSE(read.join(QLatin1Char('\n')).contains(secret)) << secret.toStdString();
        // Nor in what the question's appearing told the screen reader.
        for (const QJsonValue& event : probe.events()) {
            // The address field shows the file's URL, as it should: a field, not the question.
            const QString role = field(event, "role");
            if (role == QLatin1String("text") || role == QLatin1String("entry"))
                continue;
            EXPECT_FALSE(event.toObject().value(QStringLiteral("data")).toString().contains(secret))
                << QJsonDocument(event.toObject()).toJson().toStdString();
            EXPECT_FALSE(field(event, "name").contains(secret)) << secret.toStdString();
        }
    }
    // Nothing is written while the question waits.
    EXPECT_EQ(git(api, { QStringLiteral("status"), QStringLiteral("--porcelain") }), "");
    EXPECT_EQ(app.stop(SIGTERM), 0) << app.errorOutput().toStdString();
}

} // namespace vellumbry::app::testing
