/*
 * Checks opening PKCS #12 files: the identity, its name, chain and expiry on success, and a
 * distinct error with its message for each way a file can fail. Most files are made on the spot by
 * the test certificates; one comes from a fixture, for an old cipher.
 */
#include "transport/PKCS12.h"

#include "support/TestCertificates.h"

#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <fstream>
#include <sstream>

namespace vellumbry {
namespace {

using testing::TestIdentity;

// Gives back the error that opening throws, so that a test can compare both its value and its
// text. Should the file open after all, the test is marked as failed and a filler error is
// returned. Other exception types pass through and fail the test by themselves.
PKCS12::ImportError importError(std::string_view bytes, std::string_view passphrase)
{
    try {
        PKCS12::open(bytes, passphrase);
    } catch (const PKCS12::ImportError& error) {
        return error;
    }
    ADD_FAILURE() << "the file opened";
    return PKCS12::ImportError::failed(0);
}

TEST(PKCS12, OpensTheIdentityWithItsChainNameAndExpiry)
{
    const TestIdentity authority({ .commonName = "Test Authority", .isAuthority = true });
    const TestIdentity client({ .commonName = "Client Cert", .validDays = 10 }, authority);
    // Both certificates go into the file, the client's own among them, to show that the chain
    // comes out with the authority alone.
    const auto contents = PKCS12::open(client.pkcs12("s3cret", { &authority, &client }), "s3cret");

    EXPECT_EQ(contents.name, "Client Cert");
    EXPECT_EQ(X509_cmp(contents.certificate.get(), client.certificate()), 0);
    ASSERT_EQ(contents.chain.size(), 1u);  // the identity's own certificate is left out
    EXPECT_EQ(X509_cmp(contents.chain[0].get(), authority.certificate()), 0);
    ASSERT_TRUE(contents.expires.has_value());
    const auto days = std::chrono::duration_cast<std::chrono::hours>(*contents.expires - std::chrono::system_clock::now());
    // Ten days are 240 hours. Casting to hours cuts off the fraction, so a moment later the count
    // is already 239; the margin of 2 allows for that.
    EXPECT_NEAR(days.count(), 10 * 24, 2);
}

TEST(PKCS12, OpensAnEmptyPassphrase)
{
    const TestIdentity client({});
    // The name is the one a test identity has when none is given.
    EXPECT_EQ(PKCS12::open(client.pkcs12(""), "").name, "Vellumbry Test");
}

TEST(PKCS12, OpensOldRC2Files)
{
    std::ifstream file(std::string(VELLUMBRY_FIXTURES) + "/transport/legacy-rc2.p12", std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    // Stops here if the fixture can't be read, which would otherwise look like a failure to open
    // it.
    ASSERT_FALSE(bytes.str().empty());
    EXPECT_EQ(PKCS12::open(bytes.str(), "old-secret").name, "Legacy Client");
}

TEST(PKCS12, FailuresSayWhatIsWrong)
{
    const TestIdentity client({});
    const auto wrong = importError(client.pkcs12("right"), "wrong");
    EXPECT_EQ(wrong, PKCS12::ImportError::wrongPassphrase());
    EXPECT_STREQ(wrong.what(), "The password isn’t right for this file.");

    const auto text = importError("just some text\n", "");
    EXPECT_EQ(text, PKCS12::ImportError::unreadable());
    EXPECT_STREQ(text.what(), "This isn’t a .p12 or .pfx file Vellumbry can read.");

    // The password is right and the file is well formed, so the missing key is the only thing left
    // to report.
    const auto certificateOnly = importError(client.pkcs12WithoutKey("pw"), "pw");
    EXPECT_EQ(certificateOnly, PKCS12::ImportError::noIdentity());
    EXPECT_STREQ(certificateOnly.what(),
        "This file has no certificate with a private key in it. Export the certificate together with its key.");

    EXPECT_STREQ(PKCS12::ImportError::failed(-25299).what(), "The certificate couldn’t be read (error -25299).");
}

}  // namespace
}  // namespace vellumbry
