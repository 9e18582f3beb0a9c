/*
 * Checks client certificates at two levels: the list kept in the settings file, and a whole import
 * through the app model. The settings tests use a vault that only notes removals, then read the
 * file again to see what was written. The import test runs the model twice over one harness, so
 * both runs share settings and vault, and ends with a real TLS request whose answer names the
 * certificate offered.
 */
#include "AppFakes.h"
#include "ClientCertificates.h"

#include "support/TestCertificates.h"
#include "support/TestHTTPServer.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace vellumbry::app::testing {
namespace {

    // Holds no items: a read finds nothing, and a removal is noted so that a test can compare the
    // ids.
    class NoVault final : public CertificateVault {
    public:
        void store(std::string_view, std::string_view, const UUID&) override { }
        std::optional<Item> read(const UUID&) const override { return std::nullopt; }
        void remove(const UUID& id) override { removed.push_back(id); }
        std::vector<UUID> removed;
    };

    // One complete element of the settings list. The test below takes "fileName" out of such an
    // element to make one that cannot be read.
    QJsonObject stored(const UUID& id, const char* name)
    {
        return { { "id", QString::fromStdString(id.text()) }, { "hosts", QJsonArray { "api.test" } }, { "name", name },
            { "fileName", "a.p12" }, { "enabled", true } };
    }

}  // namespace

TEST(CertificateSettings, OneBadElementCostsNoOtherAndIsKept)
{
    vellumbry::testing::TempDir folder;
    Settings settings(folder / "settings.json");
    const UUID first = UUID::random();
    const UUID second = UUID::random();
    QJsonObject broken = stored(UUID::random(), "Broken");
    broken.remove("fileName");
    // The broken element sits between the good ones, so a reader that stopped at it would lose
    // "Two".
    settings.set("clientCertificates", QJsonArray { stored(first, "One"), broken, stored(second, "Two") });

    auto vault = std::make_shared<NoVault>();
    CertificateSettings certificates(settings, vault);
    ASSERT_EQ(certificates.list().size(), 2u);
    EXPECT_EQ(certificates.list()[0].name, "One");
    EXPECT_EQ(certificates.list()[1].name, "Two");

    certificates.setEnabled(false, second);
    certificates.remove(first);
    EXPECT_EQ(vault->removed, std::vector<UUID> { first });
    // A second Settings object reads the file itself, so this checks what reached the disk and not
    // what the first object holds in memory.
    const QJsonArray written = Settings(folder / "settings.json").value("clientCertificates").toArray();
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(written[0].toObject().value("name").toString(), "Two");
    EXPECT_EQ(written[0].toObject().value("enabled").toBool(), false);
    // The unreadable element is written back unchanged. It stood before "Two" and now follows it,
    // behind the elements that could be read.
    EXPECT_EQ(written[1].toObject(), broken);
}

TEST(CertificateSettings, AnUnknownIdWritesNothing)
{
    vellumbry::testing::TempDir folder;
    Settings settings(folder / "settings.json");
    CertificateSettings certificates(settings, std::make_shared<NoVault>());
    certificates.setHosts({ "x.test" }, UUID::random());
    EXPECT_FALSE(std::filesystem::exists(folder / "settings.json"));
}

}  // namespace vellumbry::app::testing

namespace vellumbry::app::testing {

// A certificate import ends with its row, offered to the servers it names, or with nothing of it
// in the keyring: cancelled before its row is added, or with the app going away first.
TEST(ClientCertificateImport, EndsWithItsRowOrLeavesNothingInTheKeyring)
{
    using vellumbry::testing::TestHTTPServer;
    using vellumbry::testing::TestIdentity;
    const TestIdentity client({ .commonName = "Client One" });
    const TestIdentity serverIdentity({ .commonName = "localhost", .ipAddresses = { "127.0.0.1" } });
    // The server answers with the name on the client's certificate, so the response body tells
    // which certificate was offered.
    TestHTTPServer server(
        [](TestHTTPServer::Exchange& exchange) { exchange.respond(200, {}, exchange.request.clientCertificateName); },
        TestHTTPServer::TLS { serverIdentity.certificatePEM(), serverIdentity.keyPEM(), true });
    AppHarness harness;
    makeCollection(harness.home / "api", "API", { { "a.yml", server.url("/") } });
    auto model = harness.start();
    ClientCertificate made;
    // This is the host in the test server's address; the certificate is meant for the hosts listed
    // here.
    made.hosts = { "127.0.0.1" };
    made.fileName = "client.p12";

    // Cancelled at once, and the app quits before anything else happens.
    model
        ->addClientCertificate(client.pkcs12("pw"), "pw", made,
            [](std::optional<std::string>) { ADD_FAILURE() << "a cancelled import reported back"; })
        .cancel();
    // The event loop has not run since the import began, so the model goes away with that work at
    // whatever point it had reached.
    model.reset();
    EXPECT_FALSE(harness.vault->read(made.id));

    // Not cancelled: the row, the keyring item, and the certificate offered to the server.
    model = harness.start();
    // The new model reads the same settings file, so an empty list shows that the cancelled import
    // wrote no row either.
    EXPECT_TRUE(model->certificates().list().empty());
    // The outer optional tells whether the callback has run, the inner one holds its error. An
    // import that succeeds sets it to a present but empty value.
    std::optional<std::optional<std::string>> result;
    model->addClientCertificate(
        client.pkcs12("pw"), "pw", made, [&](std::optional<std::string> error) { result = error; });
    ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, std::nullopt);
    ASSERT_EQ(model->certificates().list().size(), 1u);
    EXPECT_EQ(model->certificates().list()[0].name, "Client One");
    EXPECT_TRUE(harness.vault->read(made.id));

    // The server's certificate was made for this test, so the app is told to accept it before
    // sending.
    model->prefs().setAllowInsecure(true);
    Workspace& workspace = *model->openCollection(harness.home / "api", true);
    EXPECT_EQ(sendAndWait(*model, "a.yml", workspace), "Client One");
}

} // namespace vellumbry::app::testing
