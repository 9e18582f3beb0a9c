/*
 * Checks the certificate vaults and the provider that reads from them. One store, read and remove
 * sequence runs against both the memory and the keyring vault, and a separate test fixes the text
 * form of a keyring item. The provider tests put PKCS#12 bytes into a memory vault under a
 * certificate's id, list that certificate with the provider, and ask for a credential by host and
 * port. The subject's common name in the answer tells which certificate was picked. The fixture
 * and the provider share one vault, so a test can change items behind the provider's back.
 */
#include "transport/CertificateVault.h"
#include "transport/ClientCertificateProvider.h"
#include "transport/PKCS12.h"

#include "support/TestCertificates.h"

#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <random>

namespace vellumbry {
namespace {

using testing::TestIdentity;

std::string testService()
{
    // A random suffix gives each keyring vault its own service name, so runs that share a keyring
    // don't meet each other's items.
    std::random_device random;
    return "com.tarnquil.Vellumbry.tests.certificates." + std::to_string(random());
}

// Both vaults behave alike; the keyring one runs where a Secret Service answers.
class CertificateVaultContract : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        if (GetParam() == "memory") {
            vault_ = std::make_unique<MemoryCertificateVault>();
            return;
        }
        auto keyring = std::make_unique<KeyringCertificateVault>(testService());
        try {
            // Storing a throwaway item finds out whether the keyring answers. An ImportError skips
            // the test, and any other exception fails it.
            keyring->store("probe", "", probe_);
        } catch (const PKCS12::ImportError& error) {
            GTEST_SKIP() << "No Secret Service is reachable (" << error.what()
                         << "); run the tests inside scripts/with-keyring.sh to cover the keyring.";
        }
        // The service name is never used again after this test, so a probe left here would stay in
        // the keyring.
        keyring->remove(probe_);
        vault_ = std::move(keyring);
    }

    // Needs a SetUp that ran to its end: after a skip vault_ is still null.
    CertificateVault& vault() { return *vault_; }

private:
    UUID probe_ = UUID::random();
    std::unique_ptr<CertificateVault> vault_;
};

TEST_P(CertificateVaultContract, StoringTwiceKeepsTheSecondAndDeletingIsQuiet)
{
    const UUID id = UUID::random();
    EXPECT_EQ(vault().read(id), std::nullopt);
    // The explicit length keeps the leading zero byte; without it the string would end there and
    // be empty. The bytes also aren't valid UTF-8, so a vault that keeps text has to encode them.
    const std::string binary("\x00\x01\xFFp12", 6);
    vault().store("first", "one", id);
    // The same id replaces both parts of the item. The quotes and the non-ASCII letter check that
    // the passphrase survives being written as JSON.
    vault().store(binary, "pässwörd \"quoted\"", id);
    EXPECT_EQ(vault().read(id), (CertificateVault::Item { binary, "pässwörd \"quoted\"" }));
    vault().remove(id);
    EXPECT_EQ(vault().read(id), std::nullopt);
    // Neither an id already removed nor one never stored may throw.
    vault().remove(id);
    vault().remove(UUID::random());
}

INSTANTIATE_TEST_SUITE_P(CertificateVault, CertificateVaultContract, ::testing::Values("memory", "keyring"),
    [](const auto& info) { return info.param; });

TEST(KeyringCertificateVault, ItemTextIsBase64AndPassphraseJSON)
{
    const CertificateVault::Item item { "abc", "pw" };
    EXPECT_EQ(KeyringCertificateVault::itemText(item), R"({"p12":"YWJj","passphrase":"pw"})");
    // Reading goes by key, so the order of the two keys doesn't matter.
    EXPECT_EQ(KeyringCertificateVault::item(R"({"passphrase":"pw","p12":"YWJj"})"), item);
    EXPECT_EQ(KeyringCertificateVault::item("not json"), std::nullopt);
    // Valid JSON whose p12 isn't Base64 reads as no item, just like text that isn't JSON, and
    // doesn't throw.
    EXPECT_EQ(KeyringCertificateVault::item(R"({"p12":"***","passphrase":"pw"})"), std::nullopt);
}

class Provider : public ::testing::Test {
protected:
    // A certificate whose file is in the vault, opened by the given passphrase.
    ClientCertificate add(const std::string& commonName, std::vector<std::string> hosts, bool enabled = true)
    {
        const TestIdentity identity({ .commonName = commonName });
        ClientCertificate certificate;
        certificate.name = commonName;
        certificate.hosts = std::move(hosts);
        certificate.enabled = enabled;
        // The id the new certificate already carries ties the list entry to its vault item; the
        // provider finds the file by it.
        vault->store(identity.pkcs12("pw"), "pw", certificate.id);
        return certificate;
    }

    static std::string chosen(const std::optional<ClientCredential>& credential)
    {
        if (!credential)
            return "<none>";
        // Zero-filled, so a subject without a common name gives an empty string.
        char name[256] = {};
        X509_NAME_get_text_by_NID(X509_get_subject_name(credential->certificate.get()), NID_commonName, name, sizeof name);
        return name;
    }

    std::shared_ptr<MemoryCertificateVault> vault = std::make_shared<MemoryCertificateVault>();
};

TEST_F(Provider, OffersTheBestEnabledMatch)
{
    // The wildcard is listed before the exact host, so a provider that took the first match would
    // fail here.
    const auto wildcard = add("wildcard", { "*.example.com" });
    const auto exact = add("exact", { "api.example.com" });
    const auto disabled = add("disabled", { "only.example.org" }, false);
    ClientCertificateProvider provider({ wildcard, exact, disabled }, vault);
    EXPECT_EQ(chosen(provider.credential("api.example.com", 443)), "exact");
    EXPECT_EQ(chosen(provider.credential("www.example.com", std::nullopt)), "wildcard");
    EXPECT_EQ(chosen(provider.credential("only.example.org", std::nullopt)), "<none>");
}

TEST_F(Provider, PortZeroCountsAsNone)
{
    const auto tls = add("tls", { "svc.org:443" });
    const auto other = add("other", { "svc.org:8443" });
    ClientCertificateProvider provider({ other, tls }, vault);
    // Port 0 is handled like no port, which the pattern with 443 accepts and the one with 8443
    // doesn't. The losing certificate is listed first, so order can't explain the result.
    EXPECT_EQ(chosen(provider.credential("svc.org", 0)), "tls");
}

TEST_F(Provider, OffersAnExpiredCertificate)
{
    const TestIdentity expired({ .commonName = "expired", .validDays = -1, .startDaysAgo = 10 });
    ClientCertificate certificate;
    certificate.hosts = { "old.org" };
    vault->store(expired.pkcs12("pw"), "pw", certificate.id);
    ClientCertificateProvider provider({ certificate }, vault);
    // An ended validity is no reason to withhold the certificate; the server gets to judge it.
    EXPECT_EQ(chosen(provider.credential("old.org", std::nullopt)), "expired");
}

TEST_F(Provider, AMissingItemGivesNothingUntilItIsStoredAgain)
{
    const TestIdentity identity({ .commonName = "restored" });
    ClientCertificate certificate;
    certificate.hosts = { "api.org" };
    ClientCertificateProvider provider({ certificate }, vault);
    EXPECT_EQ(chosen(provider.credential("api.org", std::nullopt)), "<none>");
    // Now the item exists but its passphrase doesn't open it, which also gives no credential
    // instead of an error.
    vault->store(identity.pkcs12("pw"), "wrong", certificate.id);
    EXPECT_EQ(chosen(provider.credential("api.org", std::nullopt)), "<none>");
    vault->store(identity.pkcs12("pw"), "pw", certificate.id);
    // The same provider finds the repaired item without a call to setCertificates, so a failed
    // lookup must not be remembered.
    EXPECT_EQ(chosen(provider.credential("api.org", std::nullopt)), "restored");
}

TEST_F(Provider, KeepsOpenedCredentialsWhileTheCertificateStaysInTheList)
{
    const auto first = add("first", { "api.org" });
    const auto second = add("second", { "*.org" });
    ClientCertificateProvider provider({ first, second }, vault);
    EXPECT_EQ(chosen(provider.credential("api.org", std::nullopt)), "first");

    // The vault item goes, yet the opened credential stays while the certificate is listed.
    vault->remove(first.id);
    // The copy keeps its id while its name changes, so an edited entry still counts as the same
    // certificate.
    auto renamed = first;
    renamed.name = "renamed";
    provider.setCertificates({ renamed, second });
    EXPECT_EQ(chosen(provider.credential("api.org", std::nullopt)), "first");

    // Removed from the list: its credential is dropped and the next match answers.
    provider.setCertificates({ second });
    EXPECT_EQ(chosen(provider.credential("api.org", std::nullopt)), "second");
    // A new identity under the old id shows that the credential was really dropped: a kept one
    // would answer "first" once the id is listed again.
    vault->store(TestIdentity({ .commonName = "again" }).pkcs12("pw"), "pw", first.id);
    provider.setCertificates({ first, second });
    EXPECT_EQ(chosen(provider.credential("api.org", std::nullopt)), "again");
}

}  // namespace
}  // namespace vellumbry
