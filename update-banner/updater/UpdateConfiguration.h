#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

#include <optional>

namespace vellumbry::app {

// What this build and its environment say about updates.
struct UpdateConfiguration {
    std::optional<QUrl> feedURL;
    QString currentVersion;
    // A test server on this computer with its own certificate is trusted: only when a test
    // build was pointed at one.
    bool trustsLocalTestServer = false;

    // The build's feed address, or, in a build that reads test overrides, the address in
    // VELLUMBRY_TEST_UPDATE_FEED. The running version is the application's when it names one.
    static UpdateConfiguration fromBuild(const QProcessEnvironment& environment, const QString& applicationVersion);
    // The same from explicit values, for the rules alone.
    static UpdateConfiguration resolve(const QString& buildFeed, bool readsTestOverrides,
        const QProcessEnvironment& environment, const QString& buildVersion, const QString& applicationVersion);

    static constexpr const char* testFeedVariable = "VELLUMBRY_TEST_UPDATE_FEED";
};

} // namespace vellumbry::app
