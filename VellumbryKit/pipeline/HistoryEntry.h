#pragma once

#include "base/UUID.h"
#include "building/Header.h"
#include "building/SecretScrubber.h"
#include "model/APIRequest.h"
#include "model/Tree.h"
#include "transport/HTTPResponse.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry {

// One send as the history keeps it: what went where, the result, and the start of the body.
// Nothing in an entry holds a credential in the clear: the request is kept masked, secret query
// values, the URL's password and secret response headers read "•••", and so does every value
// the caller names as coming from the secret store wherever it shows up.
struct HistoryEntry {
    static constexpr std::size_t bodyLimit = 262144;

    UUID id = UUID::random();
    // Seconds since 2001-01-01 00:00:00 UTC, the unit the history file stores.
    double date = 0;
    APIRequest request;
    std::optional<std::string> collectionName;
    std::optional<std::string> environmentName;
    // The request's method for HTTP and GraphQL, "WS" for WebSocket, "MCP" for MCP.
    std::string method;
    std::string url;
    std::optional<int> status;
    std::optional<std::string> error;
    double duration = 0; // seconds
    std::int64_t size = 0; // bytes of the whole body
    std::vector<Header> responseHeaders;
    std::string responseBody; // at most bodyLimit bytes
    bool truncated = false;

    HistoryEntry() = default;
    // `storedSecrets` are the values the send took from the secret store; each is masked in the
    // URL (also percent-encoded), the error, the response headers and the body. Values shorter
    // than minimumBodySecret are left in the body, where masking them would garble it.
    // `storedNames` are those of them the request can name, by name: a literal of the request
    // equal to one is kept as its {{name}}, so that the request can be taken back whole.
    // Every literal the entry masks in the request or in the URL is masked as well wherever the
    // URL, the response headers, the body or the error bring it back, when it has
    // minimumBodySecret bytes.
    HistoryEntry(std::chrono::system_clock::time_point date, const APIRequest& request,
        std::optional<std::string> collectionName, std::optional<std::string> environmentName, std::string_view url,
        const std::optional<HTTPResponse>& response, std::optional<std::string> error,
        const std::vector<std::string>& storedSecrets = {}, const std::map<std::string, std::string>& storedNames = {});
    static constexpr std::size_t minimumBodySecret = 4;

    // None for an empty body or one that is not UTF-8.
    std::optional<std::string> responseText() const;
    // The status as decimal text, or "Failed" without one.
    std::string statusText() const;

    // The URL with the values of secret query parameters replaced by "•••".
    static std::string maskSecretQueryValues(std::string_view url);
    // The URL with the password of its user part replaced by "•••".
    static std::string maskURLPassword(std::string_view url);

    // The newest entries of distinct requests (keyed by collection name and request id) that the
    // predicate keeps; WebSocket entries and entries without a request id never count.
    static std::vector<HistoryEntry> recentRequests(const std::vector<HistoryEntry>& entries, std::size_t limit,
        const std::function<bool(const HistoryEntry&)>& matching);
    // The newest entry whose body is non-empty UTF-8 text.
    static const HistoryEntry* lastTextResponse(const std::vector<HistoryEntry>& entries);

    // The history file's form of an entry. A request whose numbers JSON cannot hold (an
    // infinite time-out, say) is written with those numbers cleared rather than failing.
    Tree toJSON() const;
    // Throws DecodeError naming the first required key that is missing or of the wrong type.
    static HistoryEntry fromJSON(const Tree& json);

    friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;

private:
    HistoryEntry(std::chrono::system_clock::time_point date, SecretScrubber::HistoryCopy copy,
        std::optional<std::string> collectionName, std::optional<std::string> environmentName, std::string_view url,
        const std::optional<HTTPResponse>& response, std::optional<std::string> error,
        const std::vector<std::string>& storedSecrets, std::string method);
};

} // namespace vellumbry
