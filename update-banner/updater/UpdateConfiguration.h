#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

#include "ArchiveCheck.h"

#include <optional>

namespace vellumbry::app {

// What this build and its environment say about updates.
struct UpdateConfiguration {
    std::optional<QUrl> feedURL;
    QString currentVersion;
    // The key update archives must be signed with; none: no archive is ever installed.
    std::optional<ArchiveCheck::PublicKey> publicKey;
    // A test server on this computer with its own certificate is trusted: only when a test
    // build was pointed at one.
    bool trustsLocalTestServer = false;

    // The build's feed address and key, or, in a build that reads test overrides, the address in
    // VELLUMBRY_TEST_UPDATE_FEED and the key in VELLUMBRY_TEST_UPDATE_PUBLIC_KEY. The running
    // version is the application's when it names one.
    static UpdateConfiguration fromBuild(const QProcessEnvironment& environment, const QString& applicationVersion);
    // The same from explicit values, for the rules alone.
    static UpdateConfiguration resolve(const QString& buildFeed, const QString& buildKey, bool readsTestOverrides,
        const QProcessEnvironment& environment, const QString& buildVersion, const QString& applicationVersion);
    // The 32 bytes of a Base64 key; none for anything else.
    static std::optional<ArchiveCheck::PublicKey> publicKeyOf(const QString& base64);

    static constexpr const char* testFeedVariable = "VELLUMBRY_TEST_UPDATE_FEED";
    static constexpr const char* testKeyVariable = "VELLUMBRY_TEST_UPDATE_PUBLIC_KEY";
};

} // namespace vellumbry::app
