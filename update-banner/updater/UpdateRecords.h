#pragma once

#include <QString>

#include <chrono>
#include <optional>

namespace vellumbry::app {

class Settings;

// What the updater remembers between runs, in the app's settings file: the version the user
// skipped and when the feed was last checked. Main thread.
class UpdateRecords {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    explicit UpdateRecords(Settings& settings)
        : settings_(settings)
    {
    }

    std::optional<QString> skippedVersion() const;
    // Throws FileError when the file can't be written; the value holds for this run anyway.
    void setSkippedVersion(const QString& version);
    std::optional<TimePoint> lastCheck() const;
    void setLastCheck(TimePoint time);

    static constexpr const char* skippedVersionKey = "skippedUpdateVersion";
    static constexpr const char* lastCheckKey = "lastUpdateCheck"; // seconds since 1970

private:
    Settings& settings_;
};

} // namespace vellumbry::app
