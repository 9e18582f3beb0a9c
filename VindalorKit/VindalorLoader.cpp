/*
 * Finds a usable feed, locally from the cache file or the bundled copy, or over https. refresh()
 * checks the age of the last attempt, asks the sources in order and stores the first good answer.
 * Local and fetched documents alike go through decode(), with only the app limit differing. Two
 * files share the cache folder: the feed as received, and a meta file with the time of the last
 * check and the validators belonging to that feed. The transport is a replaceable function; the
 * HTTP one follows redirects itself, under one deadline.
 */
#include "VindalorLoader.h"

#include "VindalorValidator.h"

#include "base/AtomicFile.h"
#include "building/PreparedRequest.h"
#include "transport/HTTPClient.h"
#include "transport/URLError.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <future>
#include <mutex>
#include <system_error>

// Outside every namespace, as the resource system wants it.
static void initializeVindalorResources()
{
    Q_INIT_RESOURCE(vindalor);
}

namespace vellumbry::app {

namespace {

// Seconds from 1970-01-01 to 2001-01-01, the epoch of the meta file's times.
constexpr double referenceDateOffset = 978307200;

// Unix time 978393600, a day after the reference date, gives 86400; earlier times come out
// negative.
double secondsSinceReferenceDate(std::chrono::system_clock::time_point time)
{
    return std::chrono::duration<double>(time.time_since_epoch()).count() - referenceDateOffset;
}

QByteArray toBytes(const std::string& bytes)
{
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::optional<QByteArray> readBytes(const std::filesystem::path& file)
{
    const auto bytes = readFileBytes(file);
    if (!bytes)
        return std::nullopt;
    return toBytes(*bytes);
}

bool createFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // create_directories also returns false for a folder that already exists, so success is judged
    // by the error code and by what is there.
    return !error && std::filesystem::is_directory(folder, error);
}

bool writeAtomically(const std::filesystem::path& file, const QByteArray& bytes)
{
    try {
        writeFileAtomically(file, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        return true;
    } catch (const FileError&) {
        // The loader's files are a cache: a failed write costs at most an earlier next attempt.
        return false;
    }
}

// 304 is not a redirect: it goes back to fetch(), which reads it as "not modified".
bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string fullyEncoded(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded).toStdString();
}

// One hop, given up when the resource time-out runs out even while data still trickles in.
HTTPResponse sendBefore(HTTPClient& client, PreparedRequest request, std::chrono::steady_clock::time_point deadline)
{
    const std::string url = request.url;
    // Shared with the callback, so the promise lives as long as the callback does.
    auto done = std::make_shared<std::promise<HTTPClient::Result>>();
    auto result = done->get_future();
    const CancelToken cancel;
    client.start(
        std::move(request), {}, cancel, [done](HTTPClient::Result result) { done->set_value(std::move(result)); });
    const bool late = result.wait_until(deadline) == std::future_status::timeout;
    if (late)
        cancel.cancel();
    // Waits for the callback even after a cancel. An answer that completed just as the deadline
    // passed is still used; otherwise the request is reported as timed out, whatever error the
    // client gave.
    HTTPClient::Result answer = result.get();
    if (late && !answer.response)
        throw URLError(URLError::Code::timedOut, url);
    if (answer.error)
        std::rethrow_exception(answer.error);
    return std::move(*answer.response);
}

// Follows redirects by hand and returns the last answer received, with the URL that gave it.
// Refused or surplus redirects come back with their 3xx status, which fetch() treats as a failed
// source.
VindalorLoader::Answer sendWithinLimits(HTTPClient& client, const VindalorLoader::Request& request)
{
    constexpr int maxRedirects = 5;
    // One deadline for the whole chain: if the first hop takes two thirds of the time, the others
    // share the last third.
    const auto deadline = std::chrono::steady_clock::now() + VindalorLoader::resourceTimeout;
    const QString host = request.url.host().toLower();
    QUrl url = request.url;
    for (int hop = 0;; ++hop) {
        PreparedRequest prepared;
        prepared.method = "GET";
        prepared.url = fullyEncoded(url);
        for (const auto& [name, value] : request.headers)
            prepared.headers.push_back({ name.toStdString(), value.toStdString() });
        prepared.timeout = static_cast<double>(VindalorLoader::requestTimeout.count());
        // Each hop is looked at before it is sent.
        prepared.followRedirects = false;
        prepared.maxBodySize = VindalorValidator::maxDocumentSize;
        const HTTPResponse response = sendBefore(client, std::move(prepared), deadline);

        VindalorLoader::Answer answer;
        answer.status = response.status;
        answer.finalURL = url;
        for (const auto& header : response.headers)
            answer.headers.emplace_back(
                QByteArray::fromStdString(header.name), QByteArray::fromStdString(header.value));
        answer.body = toBytes(response.body);
        const auto location = response.value("Location");
        // Hops count from 0 to 5, so at most six requests go out, and the sixth answer is returned
        // even if it redirects again.
        if (!isRedirect(response.status) || !location || hop == maxRedirects)
            return answer;
        // A relative Location such as "/mac/b.json" is resolved against the current URL and so
        // keeps its scheme and host.
        const QUrl next = url.resolved(QUrl(QString::fromStdString(*location), QUrl::StrictMode));
        // A redirect to plain http or to another host is answered as it came: the source failed.
        if (!next.isValid() || next.scheme() != QStringLiteral("https") || next.host().toLower() != host)
            return answer;
        url = next;
    }
}

} // namespace

QString rawValue(VindalorSource source)
{
    switch (source) {
    case VindalorSource::network:
        return QStringLiteral("network");
    case VindalorSource::cache:
        return QStringLiteral("cache");
    case VindalorSource::bundled:
        return QStringLiteral("bundled");
    case VindalorSource::none:
        return QStringLiteral("none");
    }
    return QStringLiteral("none");
}

std::optional<VindalorSource> vindalorSource(const QString& rawValue)
{
    // A new enumerator must be added to this list too, or its name won't read back.
    for (const auto source :
        { VindalorSource::network, VindalorSource::cache, VindalorSource::bundled, VindalorSource::none }) {
        if (app::rawValue(source) == rawValue)
            return source;
    }
    return std::nullopt;
}

VindalorFeedSource VindalorFeedSource::primary()
{
    // The second value is the limit on apps that fetch() hands to decode() for this source.
    return { defaultURL(), 200 };
}

VindalorFeedSource VindalorFeedSource::legacy()
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QString::fromLatin1(VindalorValidator::makerHost));
    url.setPath(QStringLiteral("/mac/vindalor.json"));
    return { url, 60 };
}

QUrl VindalorFeedSource::defaultURL()
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QString::fromLatin1(VindalorValidator::makerHost));
    url.setPath(QStringLiteral("/mac/vindalor-2.json"));
    return url;
}

// Order is priority: refresh() asks the second source only after the first has failed, and
// feedURL() reports the first.
std::vector<VindalorFeedSource> VindalorFeedSource::defaults()
{
    return { primary(), legacy() };
}

QByteArray VindalorLoader::Meta::json() const
{
    QJsonObject object;
    if (etag)
        object.insert(QStringLiteral("etag"), *etag);
    if (lastModified)
        object.insert(QStringLiteral("lastModified"), *lastModified);
    if (checkedAt)
        object.insert(QStringLiteral("checkedAt"), *checkedAt);
    if (url)
        object.insert(QStringLiteral("url"), *url);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<VindalorLoader::Meta> VindalorLoader::Meta::fromJSON(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    Meta meta;
    // Turned false by a field of the wrong type, and then the whole record is dropped. isStale()
    // takes a dropped record for one never written, so a damaged file leads to a new check.
    bool shaped = true;
    auto text = [&](const char* key) -> std::optional<QString> {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        shaped = shaped && value.isString();
        return value.toString();
    };
    meta.etag = text("etag");
    meta.lastModified = text("lastModified");
    meta.url = text("url");
    const QJsonValue checkedAt = object.value(QStringLiteral("checkedAt"));
    if (!checkedAt.isUndefined() && !checkedAt.isNull()) {
        shaped = shaped && checkedAt.isDouble();
        meta.checkedAt = checkedAt.toDouble();
    }
    if (!shaped)
        return std::nullopt;
    return meta;
}

// The first header of that name decides. An unusable value counts as absent, since what is
// returned here is stored and later sent back in a request header: 200 bytes pass, 201 don't.
std::optional<QString> VindalorLoader::Answer::headerValue(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (value.isEmpty() || value.size() > 200)
            return std::nullopt;
        for (const char byte : value) {
            // Where char is signed, bytes from 0x80 up are negative and fail the first test; where
            // it is unsigned they fail the second.
            if (byte < 0x20 || byte > 0x7E)
                return std::nullopt;
        }
        return QString::fromLatin1(value);
    }
    return std::nullopt;
}

VindalorLoader::VindalorLoader(std::vector<VindalorFeedSource> feeds, std::filesystem::path cacheDirectory,
    Bundled bundled, Clock now, Transport transport)
    : feeds_(std::move(feeds))
    , cacheDirectory_(std::move(cacheDirectory))
    , bundled_(std::move(bundled))
    , now_(std::move(now))
    , transport_(std::move(transport))
{
}

VindalorFeed VindalorLoader::decode(const QByteArray& document, int maxApps)
{
    if (static_cast<std::size_t>(document.size()) > VindalorValidator::maxDocumentSize)
        throw VindalorError::tooLarge();
    VindalorFeed feed = readVindalorFeed(document);
    VindalorValidator::validate(feed, maxApps);
    return feed;
}

std::optional<VindalorFeed> VindalorLoader::loadCached() const
{
    const auto bytes = readBytes(cacheDirectory_ / cacheFileName);
    if (!bytes)
        return std::nullopt;
    try {
        return decode(*bytes, localMaxApps);
    } catch (const VindalorError&) {
        return std::nullopt;
    }
}

std::optional<VindalorFeed> VindalorLoader::loadBundled() const
{
    const auto bytes = bundled_ ? bundled_() : std::nullopt;
    if (!bytes)
        return std::nullopt;
    try {
        return decode(*bytes, localMaxApps);
    } catch (const VindalorError&) {
        return std::nullopt;
    }
}

// A cache file that is missing, unreadable or refused falls through to the bundled copy. Nothing
// is written here, so a damaged file stays until a refresh replaces it.
std::pair<std::optional<VindalorFeed>, VindalorSource> VindalorLoader::loadLocal() const
{
    if (auto cached = loadCached())
        return { std::move(cached), VindalorSource::cache };
    if (auto bundled = loadBundled())
        return { std::move(bundled), VindalorSource::bundled };
    return { std::nullopt, VindalorSource::none };
}

std::optional<VindalorLoader::Meta> VindalorLoader::readMeta() const
{
    const auto bytes = readBytes(cacheDirectory_ / metaFileName);
    if (!bytes)
        return std::nullopt;
    return Meta::fromJSON(*bytes);
}

bool VindalorLoader::isStale() const
{
    const auto meta = readMeta();
    if (!meta || !meta->checkedAt)
        return true;
    const double age = secondsSinceReferenceDate(now_()) - *meta->checkedAt;
    // A time in the future means the clock was set back: better ask again than wait for it.
    return age >= static_cast<double>(maxAge.count()) || age < 0;
}

void VindalorLoader::writeMeta(const Meta& meta) const
{
    if (!createFolder(cacheDirectory_))
        return;
    writeAtomically(cacheDirectory_ / metaFileName, meta.json());
}

// Gives a feed only when a source delivered one that decodes; a recent check, a "not modified" and
// a failure of all sources alike return no value. It changes files but no member, so a copy of the
// loader can run it on a worker.
std::optional<VindalorFeed> VindalorLoader::refresh() const
{
    if (!isStale())
        return std::nullopt;
    // The earlier validators are kept, since they describe the cache file until store() replaces
    // it.
    Meta meta = readMeta().value_or(Meta {});
    // Recorded before any request, so that a failing attempt also waits a whole day.
    meta.checkedAt = secondsSinceReferenceDate(now_());
    writeMeta(meta);
    // A 304 carries no body, so a conditional request makes sense only while the cached copy can
    // be decoded.
    const bool cacheIsValid = loadCached().has_value();
    for (const VindalorFeedSource& source : feeds_) {
        // Validators belong to the URL they came from: after a feed was stored from the legacy
        // source, the primary one is asked unconditionally.
        const bool conditional = cacheIsValid && meta.url && *meta.url == source.url.toString(QUrl::FullyEncoded);
        Fetched fetched = fetch(source, conditional, meta);
        switch (fetched.outcome) {
        case FetchOutcome::notModified:
            return std::nullopt;
        case FetchOutcome::next:
            continue;
        case FetchOutcome::fetched:
            store(source, fetched.answer, meta);
            return std::move(fetched.feed);
        }
    }
    return std::nullopt;
}

VindalorLoader::Fetched VindalorLoader::fetch(
    const VindalorFeedSource& source, bool conditional, const Meta& meta) const
{
    Request request { source.url, { { "Accept", "application/json" } } };
    if (conditional && meta.etag)
        request.headers.emplace_back("If-None-Match", meta.etag->toLatin1());
    if (conditional && meta.lastModified)
        request.headers.emplace_back("If-Modified-Since", meta.lastModified->toLatin1());
    Fetched fetched;
    try {
        fetched.answer = transport_(request);
    } catch (const std::exception&) {
        // No connection, a time-out, an answer too large: this source failed, the next is asked.
        return fetched;
    }
    const Answer& answer = fetched.answer;
    // Tested here as well, because the transport is passed in and may have followed redirects on
    // its own.
    if (!answer.finalURL || answer.finalURL->scheme() != QStringLiteral("https")
        || answer.finalURL->host().toLower() != source.url.host().toLower())
        return fetched;
    if (answer.status == 304) {
        // A 304 to an unconditional request leaves no usable copy to fall back on, so the next
        // source is asked.
        fetched.outcome = conditional ? FetchOutcome::notModified : FetchOutcome::next;
        return fetched;
    }
    if (answer.status != 200)
        return fetched;
    try {
        fetched.feed = decode(answer.body, source.maxApps);
        fetched.outcome = FetchOutcome::fetched;
    } catch (const VindalorError&) {
        // A refused feed is a failed source; the cached copy stays as it was.
    }
    return fetched;
}

void VindalorLoader::store(const VindalorFeedSource& source, const Answer& answer, Meta meta) const
{
    // The body goes first. If it can't be written, the meta file is left alone, so new validators
    // don't end up describing an old body.
    if (!createFolder(cacheDirectory_) || !writeAtomically(cacheDirectory_ / cacheFileName, answer.body))
        return;
    // A header the answer lacks clears the old value, which belonged to the earlier body.
    meta.etag = answer.headerValue("ETag");
    meta.lastModified = answer.headerValue("Last-Modified");
    // The configured URL, not the one a redirect led to, because refresh() compares it with
    // source.url.
    meta.url = source.url.toString(QUrl::FullyEncoded);
    writeMeta(meta);
}

QUrl VindalorLoader::feedURL() const
{
    return feeds_.empty() ? VindalorFeedSource::defaultURL() : feeds_.front().url;
}

std::filesystem::path VindalorLoader::defaultCacheDirectory()
{
    QString caches = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (caches.isEmpty())
        caches = QDir::tempPath() + QStringLiteral("/VindalorKit");
    return std::filesystem::path(caches.toStdString()) / "Vindalor";
}

std::optional<QByteArray> VindalorLoader::bundledFeedData()
{
    // Must come before the file is opened, or the resource path may not be known yet.
    initializeVindalorResources();
    QFile file(QStringLiteral(":/VindalorKit/vindalor.json"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

VindalorLoader::Transport VindalorLoader::httpTransport(std::shared_ptr<HTTPClient> client)
{
    return [client = std::move(client)](const Request& request) { return sendWithinLimits(*client, request); };
}

VindalorLoader::Transport VindalorLoader::defaultTransport()
{
    struct LazyClient {
        std::once_flag made; // the client is made once, by the first request on any thread
        std::shared_ptr<HTTPClient> client;
    };
    // A once_flag can't be copied, but a transport is copied along with its loader; the shared
    // pointer lets the copies use one flag and one client.
    auto lazy = std::make_shared<LazyClient>();
    return [lazy](const Request& request) {
        // If making the client throws, call_once leaves the flag unset and the next request tries
        // again.
        std::call_once(lazy->made, [&] { lazy->client = std::make_shared<HTTPClient>(); });
        return sendWithinLimits(*lazy->client, request);
    };
}

} // namespace vellumbry::app
