#pragma once

#include "UpdateSettings.h"

#include <QString>

#include <chrono>
#include <optional>

namespace vellumbry::app {

// What the updater remembers between runs, in the app's settings file: the version the user
// skipped, when the feed was last checked, whether the user lets it check on its own, and the
// version it just installed, for the next start to tell. Main thread.
class UpdateRecords {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    explicit UpdateRecords(UpdateSettings& settings)
        : settings_(settings)
    {
    }

    std::optional<QString> skippedVersion() const;
    // Throws FileError when the file can't be written; the value holds for this run anyway.
    void setSkippedVersion(const QString& version);
    std::optional<TimePoint> lastCheck() const;
    void setLastCheck(TimePoint time);
    // None until the user answered.
    std::optional<bool> automaticallyChecks() const;
    void setAutomaticallyChecks(bool checks);
    bool hasLaunchedBefore() const;
    void setHasLaunchedBefore();
    std::optional<QString> installedVersion() const;
    // None forgets it.
    void setInstalledVersion(const std::optional<QString>& version);

    static constexpr const char* skippedVersionKey = "skippedUpdateVersion";
    static constexpr const char* lastCheckKey = "lastUpdateCheck"; // seconds since 1970
    static constexpr const char* automaticallyChecksKey = "automaticallyChecksForUpdates";
    static constexpr const char* launchedBeforeKey = "hasLaunchedBefore";
    static constexpr const char* installedVersionKey = "installedUpdateVersion";

private:
    UpdateSettings& settings_;
};

} // namespace vellumbry::app
