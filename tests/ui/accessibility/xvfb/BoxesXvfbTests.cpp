// Check boxes switched as a screen reader switches them: by their AT-SPI action "Toggle", which
// changes the box without clicking it. What the box then says must be what the app does: the
// settings file, the request file on disk, the next send. The real app runs under Xvfb in the
// test's own D-Bus session, read and worked by atspi_probe.py.
#include "accessibility/xvfb/ProbedApp.h"

#include "support/TestCertificates.h"
#include "support/TestHTTPServer.h"

#include "model/APICollection.h"
#include "storage/CollectionFiles.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace vellumbry::app::testing {
namespace {

using vellumbry::testing::TestHTTPServer;
using vellumbry::testing::TestIdentity;

const QString checkBox = QStringLiteral("check box");

struct Boxes : ProbedApp {
    std::filesystem::path collectionFolder() const { return app.scratch() / "API"; }

    // The app over a collection of this one request, with these settings besides the collection.
    void start(const APIRequest& request, const QJsonObject& settings = {})
    {
        app.writeCollectionOf(request);
        app.writeSettings(settings, { collectionFolder() });
        ASSERT_TRUE(app.start()) << app.errorOutput().toStdString();
        ASSERT_TRUE(app.waitForTitle(QString::fromStdString(request.name), probePatience));
        probe = std::make_unique<AccessibilityProbe>(app.pid(), probeScript("atspi_probe.py"));
        ASSERT_TRUE(probe->ready()) << "the app is not on the AT-SPI bus: " << probe->errors().toStdString();
    }

    // Toggles the showing check box of that name as a screen reader does, once it shows; says
    // whether it then reads checked.
    bool toggle(const QString& name)
    {
        const auto box = waitForElement(checkBox, name);
        if (!box) {
            ADD_FAILURE() << "no check box " << name.toStdString();
            return false;
        }
        const bool was = has(*box, "states", "checked");
        const QJsonObject done = probe->act(checkBox, name, QStringLiteral("Toggle"));
        EXPECT_TRUE(done.value(QStringLiteral("done")).toBool()) << QJsonDocument(done).toJson().toStdString();
        bool now = was;
        EXPECT_TRUE(waitFor(
            [&] {
                const QJsonArray shown = elements(probe->tree(), checkBox, name);
                now = !shown.isEmpty() && has(shown.first(), "states", "checked");
                return now != was;
            },
            probePatience))
            << name.toStdString() << " did not change";
        return now;
    }

    // Presses the request's page tab whose name begins so ("Headers" for "Headers, 1").
    void showTab(const QString& title)
    {
        QString name;
        ASSERT_TRUE(waitFor(
            [&] {
                for (const QJsonValue& tab : elements(probe->tree(), QStringLiteral("page tab")))
                    if (field(tab, "name") == title || field(tab, "name").startsWith(title + QStringLiteral(", ")))
                        name = field(tab, "name");
                return !name.isEmpty();
            },
            probePatience))
            << "no tab " << title.toStdString();
        probe->act(QStringLiteral("page tab"), name, QStringLiteral("Press"));
    }

    QJsonObject storedSettings() const
    {
        return QJsonDocument::fromJson(QByteArray::fromStdString(app.settingsText())).object();
    }

    // The request as its file on disk holds it now.
    std::optional<APIRequest> storedRequest(const std::string& id) const
    {
        try {
            const APICollection stored = CollectionFiles::load(collectionFolder());
            if (const APIRequest* request = stored.request(id))
                return *request;
        } catch (const std::exception&) {
            // Read again: the file may be between two writes.
        }
        return std::nullopt;
    }

    bool stored(const std::string& id, const std::function<bool(const APIRequest&)>& holds) const
    {
        return waitFor(
            [&] {
                const auto request = storedRequest(id);
                return request && holds(*request);
            },
            probePatience);
    }
};

TEST_F(Boxes, theSettingsAndACertificateFollowTheirBoxesAndTheNextSendToo)
{
    // A local server with a certificate of its own, which only the setting lets a send accept.
    const TestIdentity identity({ .commonName = "127.0.0.1", .ipAddresses = { "127.0.0.1" } });
    TestHTTPServer server(
        [](TestHTTPServer::Exchange& exchange) {
            exchange.respond(200, { { "Content-Type", "application/json" } }, "{}");
        },
        TestHTTPServer::TLS { identity.certificatePEM(), identity.keyPEM() });
    const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/items";
    start(APIRequest("items.yml", "Items", RequestKind::http, "GET", url),
        { { "clientCertificates",
            QJsonArray {
                QJsonObject { { "id", "0E2C5C55-8F1E-4C5A-9A51-5D0E5C1B2A11" }, { "hosts", QJsonArray { "api.test" } },
                    { "name", "Test Client" }, { "fileName", "client.p12" }, { "enabled", true } } } } });

    app.key({ QStringLiteral("ctrl+comma") });
    const std::string settings = app.waitForWindow(QStringLiteral("^Settings$"), probePatience);
    ASSERT_FALSE(settings.empty());
    EXPECT_TRUE(toggle(QStringLiteral("Allow self-signed certificates on local servers")));
    EXPECT_TRUE(toggle(QStringLiteral("Show the response below the request")));
    EXPECT_FALSE(toggle(QStringLiteral("Use Test Client")));
    EXPECT_TRUE(waitFor(
        [&] {
            const QJsonObject stored = storedSettings();
            const QJsonArray certificates = stored.value(QStringLiteral("clientCertificates")).toArray();
            return stored.value(QStringLiteral("allowInsecure")).toBool()
                && stored.value(QStringLiteral("responseBelow")).toBool() && certificates.size() == 1
                && !certificates.first().toObject().value(QStringLiteral("enabled")).toBool(true);
        },
        probePatience))
        << app.settingsText();

    // The send reaches the server as the box says it may.
    XWindows::focus(settings);
    XdoTool::key({ QStringLiteral("Escape") });
    app.key({ QStringLiteral("ctrl+Return") });
    EXPECT_TRUE(waitFor([&] { return server.requestsServed() == 1; }, probePatience)) << "the send did not go through";
}

TEST_F(Boxes, aRequestsBoxesAreWrittenToItsFile)
{
    APIRequest request("form.yml", "Form", RequestKind::http, "POST", "http://127.0.0.1:9/form");
    request.headers = { KeyValue("X-Trace", "on") };
    request.body.mode = Body::Mode::multipart;
    request.body.multipart = { MultipartField("n", "1") };
    request.assertions = { Assertion("res.status", "eq", "200") };
    start(request);
    const std::string id = request.id;

    showTab(QStringLiteral("Headers"));
    EXPECT_FALSE(toggle(QStringLiteral("Use header X-Trace")));
    EXPECT_TRUE(stored(id, [](const APIRequest& on) { return on.headers.size() == 1 && !on.headers[0].enabled; }));

    showTab(QStringLiteral("Body"));
    EXPECT_FALSE(toggle(QStringLiteral("Use field n")));
    EXPECT_TRUE(stored(
        id, [](const APIRequest& on) { return on.body.multipart.size() == 1 && !on.body.multipart[0].enabled; }));

    showTab(QStringLiteral("Tests"));
    EXPECT_FALSE(toggle(QStringLiteral("Use assertion res.status")));
    EXPECT_TRUE(
        stored(id, [](const APIRequest& on) { return on.assertions.size() == 1 && !on.assertions[0].enabled; }));

    showTab(QStringLiteral("Settings"));
    EXPECT_FALSE(toggle(QStringLiteral("Encode the URL")));
    EXPECT_FALSE(toggle(QStringLiteral("Follow redirects")));
    EXPECT_TRUE(
        stored(id, [](const APIRequest& on) { return !on.settings.encodeURL && !on.settings.followRedirects; }));

    // What the file holds is what the request still is: nothing else was changed on the way.
    const auto last = storedRequest(id);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->headers[0].name, "X-Trace");
    EXPECT_EQ(last->body.multipart[0].value, "1");
    EXPECT_EQ(last->assertions[0].expression, "res.status");
}

} // namespace
} // namespace vellumbry::app::testing
