/*
 * Refuses an archive by throwing and passes it by returning. check() orders its tests so that the
 * cheap comparison of lengths spares the hash and signature work on a download cut short. The
 * digest is compared with what the feed says, while the signature is tested against a key that the
 * caller supplies apart from the feed's values.
 */
#include "ArchiveCheck.h"

#include "UpdateInstallError.h"

#include <openssl/evp.h>

#include <memory>

namespace vellumbry::app::ArchiveCheck {

namespace {

bool signedWith(std::string_view archive, const Signature& signature, const PublicKey& key)
{
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> publicKey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), &EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!publicKey || !context)
        return false;
    // Ed25519 signs the message itself, not a digest of it: no digest is named.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1)
        return false;
    // Only 1 means a match. OpenSSL answers 0 for a wrong signature and may answer a negative
    // number for other errors, so testing for non-zero would let errors pass.
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(),
               reinterpret_cast<const unsigned char*>(archive.data()), archive.size())
        == 1;
}

} // namespace

Digest sha256(std::string_view bytes)
{
    // Zeroed, and returned only once OpenSSL reports success and a length of exactly 32, so a
    // half-filled digest never reaches the comparison in check().
    Digest digest {};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 || length != 32)
        throw UpdateInstallError("The download couldn’t be checked.");
    return digest;
}

void check(std::string_view archive, const Expected& expected, const std::optional<PublicKey>& key)
{
    if (!key)
        throw UpdateInstallError("This build has no key to check updates with, so it installs none.");
    if (archive.size() != expected.length)
        throw UpdateInstallError("The download has " + std::to_string(archive.size())
            + " bytes where the update feed says " + std::to_string(expected.length) + ".");
    if (sha256(archive) != expected.sha256)
        throw UpdateInstallError("The download doesn’t match the checksum in the update feed.");
    if (!signedWith(archive, expected.ed25519, *key))
        throw UpdateInstallError("The update isn’t signed with the key of this build, so it wasn’t installed.");
}

} // namespace vellumbry::app::ArchiveCheck
