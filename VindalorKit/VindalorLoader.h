#pragma once

#include "VindalorFeed.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vellumbry {
class HTTPClient;
}

namespace vellumbry::app {

// Where the shown copy of the feed came from.
enum class VindalorSource { network, cache, bundled, none };

QString rawValue(VindalorSource source);
std::optional<VindalorSource> vindalorSource(const QString& rawValue);

// One address of the feed on the maker's site, with the most apps an answer from it may list.
struct VindalorFeedSource {
    QUrl url;
    int maxApps = 0;

    static VindalorFeedSource primary();
    static VindalorFeedSource legacy();
    static QUrl defaultURL();
    // The primary address (up to 200 apps), then the legacy one (up to 60).
    static std::vector<VindalorFeedSource> defaults();

    friend bool operator==(const VindalorFeedSource&, const VindalorFeedSource&) = default;
};

// Finds the copy of the feed to show and keeps a local copy fresh. Local copies are read
// synchronously and never touch the network: the cache file, else the copy among the app's
// resources. A refresh asks the network at most once a day (the time of every attempt is kept
// in a small meta file), sends conditional requests, and stores a feed only after it passed
// every check. Nothing fails loudly: the worst case is the shipped copy.
//
// A value: it keeps no state but its two files, so a copy may refresh on a worker thread.
class VindalorLoader {
public:
    // What the cache's meta file records; every field may be missing.
    struct Meta {
        std::optional<QString> etag;
        std::optional<QString> lastModified;
        // When the last refresh attempt began: seconds since 2001-01-01 00:00:00 UTC.
        std::optional<double> checkedAt;
        std::optional<QString> url; // the source that gave the stored feed

        // Compact JSON; absent fields are left out.
        QByteArray json() const;
        // None when the bytes are not a JSON object of this shape.
        static std::optional<Meta> fromJSON(const QByteArray& bytes);

        friend bool operator==(const Meta&, const Meta&) = default;
    };

    // One GET, headers as sent.
    struct Request {
        QUrl url;
        std::vector<std::pair<QByteArray, QByteArray>> headers;
    };
    // The answer of the address that finally answered.
    struct Answer {
        int status = 0;
        std::optional<QUrl> finalURL;
        std::vector<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;

        // The named header (any letter case) when it is 1 to 200 printable ASCII characters.
        std::optional<QString> headerValue(const QByteArray& name) const;
    };
    // Sends one request and blocks until the answer; throws when none came. Called off the
    // main thread, so it must be safe on any thread.
    using Transport = std::function<Answer(const Request&)>;
    using Bundled = std::function<std::optional<QByteArray>()>;
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    static constexpr std::chrono::seconds requestTimeout { 5 };
    static constexpr std::chrono::seconds resourceTimeout { 10 };
    static constexpr std::chrono::seconds maxAge { 86400 };
    static constexpr int localMaxApps = 200;
    static constexpr const char* cacheFileName = "vindalor.json";
    static constexpr const char* metaFileName = "vindalor.meta.json";

    VindalorLoader(std::vector<VindalorFeedSource> feeds, std::filesystem::path cacheDirectory,
        Bundled bundled = bundledFeedData, Clock now = std::chrono::system_clock::now,
        Transport transport = defaultTransport());

    // Checks the size before anything parses the bytes, then the JSON form, then every rule.
    // Throws VindalorError.
    static VindalorFeed decode(const QByteArray& document, int maxApps);

    std::optional<VindalorFeed> loadCached() const;
    std::optional<VindalorFeed> loadBundled() const;
    std::pair<std::optional<VindalorFeed>, VindalorSource> loadLocal() const;
    bool isStale() const;
    // Replaces the meta file; a failure only means the next attempt comes sooner.
    void writeMeta(const Meta& meta) const;
    // A new, valid feed when a source gave one; none keeps what is shown. Never throws.
    std::optional<VindalorFeed> refresh() const;
    QUrl feedURL() const;

    const std::vector<VindalorFeedSource>& feeds() const { return feeds_; }
    const std::filesystem::path& cacheDirectory() const { return cacheDirectory_; }
    const Bundled& bundled() const { return bundled_; }

    // The app's cache folder, then "Vindalor".
    static std::filesystem::path defaultCacheDirectory();
    // The copy shipped among the app's resources.
    static std::optional<QByteArray> bundledFeedData();
    // GETs through the client, never leaving https or the request's host on a redirect, taking
    // no more body than a feed may have, within the request and resource time-outs.
    static Transport httpTransport(std::shared_ptr<HTTPClient> client);
    // httpTransport over a client of its own, made on the first request: a loader that never
    // refreshes starts no transport thread.
    static Transport defaultTransport();

private:
    enum class FetchOutcome { fetched, notModified, next };
    struct Fetched {
        FetchOutcome outcome = FetchOutcome::next;
        std::optional<VindalorFeed> feed;
        Answer answer;
    };
    Fetched fetch(const VindalorFeedSource& source, bool conditional, const Meta& meta) const;
    void store(const VindalorFeedSource& source, const Answer& answer, Meta meta) const;
    std::optional<Meta> readMeta() const;

    std::vector<VindalorFeedSource> feeds_;
    std::filesystem::path cacheDirectory_;
    Bundled bundled_;
    Clock now_;
    Transport transport_;
};

} // namespace vellumbry::app
