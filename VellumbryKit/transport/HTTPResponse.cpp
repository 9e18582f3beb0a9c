/*
 * Turns the raw facts of one HTTP exchange into values to show, compare, hash and store. Boundary
 * moments become phase durations, a status code becomes words, and body bytes become UTF-8 text.
 * The `toTree` and `fromTree` pairs must change together: a key that one leaves out when absent
 * has to be optional in the other, and the response nests its timing, headers and events through
 * their own conversions. Questions about the content start from the Content-Type header and fall
 * back to looking at the body. Nothing is cached, so each call works from the fields as they are
 * at that moment.
 */
#include "transport/HTTPResponse.h"

#include "base/ASCIIText.h"
#include "base/Base64.h"
#include "model/DecodeError.h"
#include "base/UTF8.h"
#include "transport/TextCoding.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>

namespace vellumbry {

namespace {

// Absent and zero stay different: without both moments there is no value, while an end before its
// start, such as 2.0 to 1.5, gives 0.
std::optional<double> span(std::optional<double> start, std::optional<double> end)
{
    if (!start || !end)
        return std::nullopt;
    return std::max(0.0, *end - *start);
}

// Order matters, because the seed is multiplied before each value is added: from seed 0, hashes 1
// then 2 give 33, but 2 then 1 give 63. The unsigned arithmetic wraps around on overflow.
template <typename T> void combine(std::size_t& seed, const T& value)
{
    seed = seed * 31 + std::hash<T> {}(value);
}

Tree numberTree(double value) { return Tree::number(Tree::numberText(value)); }

std::optional<Tree> optionalNumber(const std::optional<double>& value)
{
    return value ? std::optional(numberTree(*value)) : std::nullopt;
}

}  // namespace

Timing Timing::fromMoments(const Moments& m, double total, bool reusedConnection)
{
    Timing timing;
    timing.tls = span(m.tlsStart, m.tlsEnd);
    timing.dns = span(m.dnsStart, m.dnsEnd);
    timing.connect = span(m.connectStart, m.connectEnd);
    // The connect moments span the TLS handshake too, so its length is taken out to keep the two
    // phases from counting the same time twice. A connect from 0.10 to 0.30 with 0.12 of TLS
    // leaves 0.08. This needs `tls` to be computed first. Without TLS, the connect time stands
    // whole.
    if (timing.connect && timing.tls)
        timing.connect = std::max(0.0, *timing.connect - *timing.tls);
    timing.send = span(m.requestStart, m.requestEnd);
    // Waiting begins at the moment sending ends, so a missing `requestEnd` removes both the send
    // and the wait phase.
    timing.wait = span(m.requestEnd, m.responseStart);
    timing.download = span(m.responseStart, m.responseEnd);
    timing.total = total;
    timing.reusedConnection = reusedConnection;
    return timing;
}

std::vector<std::pair<std::string, double>> Timing::phases() const
{
    std::vector<std::pair<std::string, double>> present;
    // Holds pointers to the fields, not copies, and its order is the order of the result.
    const std::array<std::pair<const char*, const std::optional<double>*>, 6> all { {
        { "DNS", &dns },
        { "Connect", &connect },
        { "TLS", &tls },
        { "Send", &send },
        { "Wait", &wait },
        { "Download", &download },
    } };
    for (const auto& [label, value] : all) {
        // `*value` is the optional itself and `**value` its number, so a phase that took 0 seconds
        // is still listed.
        if (*value)
            present.emplace_back(label, **value);
    }
    return present;
}

std::size_t Timing::hash() const
{
    std::size_t seed = 0;
    // An absent phase hashes as -1, which `fromMoments` never produces, so it differs from a phase
    // of 0 seconds. Equality compares the optionals themselves.
    for (const auto& phase : { dns, connect, tls, send, wait, download })
        combine(seed, phase.value_or(-1.0));
    combine(seed, total);
    combine(seed, reusedConnection);
    return seed;
}

Tree Timing::toTree() const
{
    // The phases are passed as optionals so that absent ones leave no key behind, while `total`
    // and `reusedConnection` are written every time, as `fromTree` demands them.
    return Tree::objectCompacting({
        { "dns", optionalNumber(dns) },
        { "connect", optionalNumber(connect) },
        { "tls", optionalNumber(tls) },
        { "send", optionalNumber(send) },
        { "wait", optionalNumber(wait) },
        { "download", optionalNumber(download) },
        { "total", numberTree(total) },
        { "reusedConnection", Tree::boolean(reusedConnection) },
    });
}

Timing Timing::fromTree(const Tree& tree)
{
    using namespace textcoding;
    Timing timing;
    // A missing key leaves the phase absent. A key that is there must hold a number, and its name
    // goes along to `numberValue`.
    const auto phase = [&](std::string_view key) -> std::optional<double> {
        if (const auto* value = optionalMember(tree, key))
            return numberValue(*value, key);
        return std::nullopt;
    };
    timing.dns = phase("dns");
    timing.connect = phase("connect");
    timing.tls = phase("tls");
    timing.send = phase("send");
    timing.wait = phase("wait");
    timing.download = phase("download");
    timing.total = numberValue(member(tree, "total"), "total");
    timing.reusedConnection = boolValue(member(tree, "reusedConnection"), "reusedConnection");
    return timing;
}

HTTPResponse::HTTPResponse(int status)
    : status(status)
    , statusText(statusTextFor(status))
{
}

std::optional<std::string> HTTPResponse::value(std::string_view header) const
{
    // The first match in list order wins, so with repeated names the later values are not seen
    // here.
    const auto match = std::find_if(
        headers.begin(), headers.end(), [&](const Header& h) { return headerNameEquals(h.name, header); });
    if (match == headers.end())
        return std::nullopt;
    return match->value;
}

bool HTTPResponse::isEventStream() const
{
    const auto type = contentType();
    // Compares only the start, in lower case, so parameters after the type do no harm:
    // "Text/Event-Stream; charset=utf-8" counts.
    return type && asciiLowercased(*type).starts_with("text/event-stream");
}

bool HTTPResponse::isImage() const
{
    const auto type = contentType();
    return type && asciiLowercased(*type).starts_with("image/");
}

bool HTTPResponse::isJSON() const
{
    const auto type = contentType();
    // Without a Content-Type only the body can tell.
    if (!type)
        return BodyText::looksLikeJSON(body);
    const auto lower = asciiLowercased(*type);
    // Found anywhere in the type, so "application/problem+json" counts as well as
    // "application/json". The body is not consulted here, and even an empty one is JSON by its
    // header.
    if (lower.find("json") != std::string::npos)
        return true;
    // Other types are taken at their word: a "text/html" body that starts with "{" is not JSON.
    return lower.starts_with("text/plain") && BodyText::looksLikeJSON(body);
}

std::string HTTPResponse::text() const { return BodyText::text(body, contentType()); }

std::string HTTPResponse::statusTextFor(int status)
{
    // Must stay sorted by code, as the binary search below relies on it. The array size has to
    // equal the number of entries: more do not compile, and fewer would fill the end with zero
    // codes and null phrases, which breaks the order.
    static constexpr std::array<std::pair<int, const char*>, 62> phrases { {
        { 100, "Continue" },
        { 101, "Switching Protocols" },
        { 102, "Processing" },
        { 103, "Early Hints" },
        { 200, "OK" },
        { 201, "Created" },
        { 202, "Accepted" },
        { 203, "Non-Authoritative Information" },
        { 204, "No Content" },
        { 205, "Reset Content" },
        { 206, "Partial Content" },
        { 207, "Multi-Status" },
        { 208, "Already Reported" },
        { 226, "IM Used" },
        { 300, "Multiple Choices" },
        { 301, "Moved Permanently" },
        { 302, "Found" },
        { 303, "See Other" },
        { 304, "Not Modified" },
        { 305, "Use Proxy" },
        { 307, "Temporary Redirect" },
        { 308, "Permanent Redirect" },
        { 400, "Bad Request" },
        { 401, "Unauthorized" },
        { 402, "Payment Required" },
        { 403, "Forbidden" },
        { 404, "Not Found" },
        { 405, "Method Not Allowed" },
        { 406, "Not Acceptable" },
        { 407, "Proxy Authentication Required" },
        { 408, "Request Timeout" },
        { 409, "Conflict" },
        { 410, "Gone" },
        { 411, "Length Required" },
        { 412, "Precondition Failed" },
        { 413, "Content Too Large" },
        { 414, "URI Too Long" },
        { 415, "Unsupported Media Type" },
        { 416, "Range Not Satisfiable" },
        { 417, "Expectation Failed" },
        { 418, "I’m a Teapot" },
        { 421, "Misdirected Request" },
        { 422, "Unprocessable Content" },
        { 423, "Locked" },
        { 424, "Failed Dependency" },
        { 425, "Too Early" },
        { 426, "Upgrade Required" },
        { 428, "Precondition Required" },
        { 429, "Too Many Requests" },
        { 431, "Request Header Fields Too Large" },
        { 451, "Unavailable For Legal Reasons" },
        { 500, "Internal Server Error" },
        { 501, "Not Implemented" },
        { 502, "Bad Gateway" },
        { 503, "Service Unavailable" },
        { 504, "Gateway Timeout" },
        { 505, "HTTP Version Not Supported" },
        { 506, "Variant Also Negotiates" },
        { 507, "Insufficient Storage" },
        { 508, "Loop Detected" },
        { 510, "Not Extended" },
        { 511, "Network Authentication Required" },
    } };
    const auto match = std::lower_bound(
        phrases.begin(), phrases.end(), status, [](const auto& entry, int code) { return entry.first < code; });
    // The search yields the first entry not below the code, which need not be the code itself: 306
    // lands on 307, fails this test and gets the words of its class, "Redirected".
    if (match != phrases.end() && match->first == status)
        return match->second;
    // Integer division leaves the class: 299 gives 2, so "Success". Codes such as 0 or 600 fall to
    // the default.
    switch (status / 100) {
    case 1:
        return "Informational";
    case 2:
        return "Success";
    case 3:
        return "Redirected";
    case 4:
        return "Client Error";
    case 5:
        return "Server Error";
    default:
        return "Unknown";
    }
}

std::size_t HTTPResponse::hash() const
{
    std::size_t seed = 0;
    combine(seed, status);
    combine(seed, statusText);
    for (const auto& header : headers)
        seed = seed * 31 + header.hash();
    for (const auto& header : headerLines)
        seed = seed * 31 + header.hash();
    combine(seed, body);
    combine(seed, url.value_or(""));
    combine(seed, httpVersion.value_or(""));
    seed = seed * 31 + timing.hash();
    combine(seed, transferredBytes.value_or(-1));
    combine(seed, headerBytes.value_or(-1));
    combine(seed, remoteAddress.value_or(""));
    for (const auto& event : events)
        seed = seed * 31 + event.hash();
    combine(seed, droppedEvents);
    combine(seed, redirects);
    return seed;
}

Tree HTTPResponse::toTree() const
{
    Tree::Array headerTrees;
    for (const auto& header : headers)
        headerTrees.push_back(header.json());
    Tree::Array lineTrees;
    for (const auto& header : headerLines)
        lineTrees.push_back(header.json());
    Tree::Array eventTrees;
    for (const auto& event : events)
        eventTrees.push_back(event.toTree());
    const auto optionalText = [](const std::optional<std::string>& text) {
        return text ? std::optional(Tree::string(*text)) : std::nullopt;
    };
    const auto optionalCount = [](const std::optional<std::int64_t>& count) {
        return count ? std::optional(Tree(*count)) : std::nullopt;
    };
    // The body goes through Base64 because it may hold arbitrary bytes, while a tree string is
    // text. The header, line and event arrays are moved in, so they are spent after this. For
    // `headerLines` and `droppedEvents`, empty and 0 are left out, which `fromTree` reads back as
    // the same empty and 0.
    return Tree::objectCompacting({
        { "status", Tree(static_cast<std::int64_t>(status)) },
        { "statusText", Tree::string(statusText) },
        { "headers", Tree::array(std::move(headerTrees)) },
        { "headerLines", lineTrees.empty() ? std::nullopt : std::optional(Tree::array(std::move(lineTrees))) },
        { "body", Tree::string(base64Encode(body)) },
        { "url", optionalText(url) },
        { "httpVersion", optionalText(httpVersion) },
        { "timing", timing.toTree() },
        { "transferredBytes", optionalCount(transferredBytes) },
        { "headerBytes", optionalCount(headerBytes) },
        { "remoteAddress", optionalText(remoteAddress) },
        { "events", Tree::array(std::move(eventTrees)) },
        { "droppedEvents",
            droppedEvents > 0 ? std::optional(Tree(static_cast<std::int64_t>(droppedEvents))) : std::nullopt },
        { "redirects", Tree(static_cast<std::int64_t>(redirects)) },
    });
}

HTTPResponse HTTPResponse::fromTree(const Tree& tree)
{
    using namespace textcoding;
    // For required lists: a missing key is left to `member`, a value of another type throws here.
    // It returns a reference, so the elements are read without copying the array.
    const auto list = [&](std::string_view key) -> const Tree::Array& {
        const auto* array = member(tree, key).arrayValue();
        if (array == nullptr)
            throw DecodeError("The key “" + std::string(key) + "” must be a list.");
        return *array;
    };
    const auto optionalText = [&](std::string_view key) -> std::optional<std::string> {
        if (const auto* value = optionalMember(tree, key))
            return stringValue(*value, key);
        return std::nullopt;
    };
    const auto optionalCount = [&](std::string_view key) -> std::optional<std::int64_t> {
        if (const auto* value = optionalMember(tree, key))
            return integerValue(*value, key);
        return std::nullopt;
    };

    HTTPResponse response;
    response.status = static_cast<int>(integerValue(member(tree, "status"), "status"));
    // Taken from the tree rather than looked up from the status, so the stored wording survives a
    // round trip even where it differs from the table.
    response.statusText = stringValue(member(tree, "statusText"), "statusText");
    const auto readHeaders = [&](std::string_view key, std::vector<Header>& into) {
        for (const auto& header : list(key)) {
            // Callers are promised DecodeError, so a header's ParseError is translated, with the
            // key of the list it came from.
            try {
                into.push_back(Header::fromJSON(header));
            } catch (const ParseError& error) {
                throw DecodeError(error.what(), std::string(key));
            }
        }
    };
    readHeaders("headers", response.headers);
    // Asked first because `list` throws on a missing key, and `toTree` omits this one when there
    // are no lines.
    if (optionalMember(tree, "headerLines"))
        readHeaders("headerLines", response.headerLines);
    const auto body = base64Decode(stringValue(member(tree, "body"), "body"));
    if (!body)
        throw DecodeError("The key “body” must hold Base64 text.");
    response.body = *body;
    response.url = optionalText("url");
    response.httpVersion = optionalText("httpVersion");
    response.timing = Timing::fromTree(member(tree, "timing"));
    response.transferredBytes = optionalCount("transferredBytes");
    response.headerBytes = optionalCount("headerBytes");
    response.remoteAddress = optionalText("remoteAddress");
    for (const auto& event : list("events"))
        response.events.push_back(SSEEvent::fromTree(event));
    const std::int64_t dropped = optionalCount("droppedEvents").value_or(0);
    // Checked before the cast to an unsigned type, where -1 would turn into an enormous count.
    if (dropped < 0)
        throw DecodeError("The key “droppedEvents” must not be negative.");
    response.droppedEvents = static_cast<std::size_t>(dropped);
    response.redirects = static_cast<int>(integerValue(member(tree, "redirects"), "redirects"));
    return response;
}

SendError::SendError(Kind kind)
    : std::runtime_error("The server didn’t answer with HTTP.")
    , kind_(kind)
{
}

namespace BodyText {

bool isText(std::string_view body)
{
    const auto prefix = body.substr(0, 4096);
    // An empty body counts as text.
    if (prefix.empty())
        return true;
    // The whole body is scanned only when the prefix fails. A two-byte character whose first byte
    // is the 4096th makes the prefix invalid though the body is fine; the second test settles
    // that.
    if (!isValidUTF8(prefix) && !isValidUTF8(body))
        return false;
    // A zero byte is valid UTF-8, so it needs its own test.
    return prefix.find('\0') == std::string_view::npos;
}

bool looksLikeJSON(std::string_view body)
{
    const auto first = body.find_first_not_of(" \t\r\n");
    // Empty or all blank. Nothing is parsed beyond the first character, so "[oops" passes the test
    // below.
    if (first == std::string_view::npos)
        return false;
    return body[first] == '{' || body[first] == '[';
}

namespace {

// The charset named after the first "charset=", cut at ";" and trimmed; quotes stay.
std::optional<std::string> charsetName(const std::string& contentType)
{
    // The name is cut from the lower-cased copy, so "Charset=UTF-8; x=1" gives "utf-8".
    const auto lower = asciiLowercased(contentType);
    const auto at = lower.find("charset=");
    if (at == std::string::npos)
        return std::nullopt;
    // 8 is the length of "charset=". The views point into `lower`, so the result must be copied
    // out before returning.
    std::string_view rest = std::string_view(lower).substr(at + 8);
    std::string_view piece;
    // Skips empty pieces: "charset=;utf-8" still gives "utf-8". With no ";" left, `min` turns the
    // npos into the end of the text.
    while (!rest.empty()) {
        const auto end = std::min(rest.find(';'), rest.size());
        piece = rest.substr(0, end);
        rest = end < rest.size() ? rest.substr(end + 1) : std::string_view {};
        if (!piece.empty())
            break;
    }
    const std::string_view name = trimmedASCII(piece, " \t");
    if (name.empty())
        return std::nullopt;
    return std::string(name);
}

// ICU's converter for the name, strictly: a byte sequence it cannot map fails the decoding.
std::optional<std::string> decode(std::string_view body, const std::string& charset)
{
    // ICU's name matching skips punctuation; a quoted name is not a character-set name.
    if (charset.find_first_of("\"'") != std::string::npos)
        return std::nullopt;
    // ICU calls do nothing once the status holds a failure, so several calls can share one check
    // afterwards.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(charset.c_str(), &status), ucnv_close);
    if (U_FAILURE(status))
        return std::nullopt;
    // UTF-8 under any of its names (most JSON answers): a body that is UTF-8 already is its own
    // text, and not converted twice over buffers three times its size. Anything else goes
    // through the converter, as before.
    if (std::string_view(ucnv_getName(converter.get(), &status)) == "UTF-8" && U_SUCCESS(status)
        && isValidUTF8(body))
        return std::string(body);
    // By default ICU puts replacement characters in for bad bytes and reports success. Stopping
    // instead makes the failure visible, so that `text` can try its other encodings.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    std::unique_ptr<UConverter, decltype(&ucnv_close)> utf8(ucnv_open("UTF-8", &status), ucnv_close);
    if (U_FAILURE(status))
        return std::nullopt;
    // A byte yields at most two UTF-16 units.
    std::u16string units(body.size() * 2 + 2, u'\0');
    status = U_ZERO_ERROR;
    const char* source = body.data();
    UChar* target = reinterpret_cast<UChar*>(units.data());
    // The `true` says that no more input follows, so a character cut off at the end is an error
    // and not kept for a later call. The call moves `target` past the last unit written.
    ucnv_toUnicode(converter.get(), &target, target + units.size(), &source, body.data() + body.size(), nullptr,
        true, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    // Cuts the buffer to what was written: the single Latin-1 byte for "é" got room for 4 units
    // and used 1.
    units.resize(static_cast<std::size_t>(target - reinterpret_cast<UChar*>(units.data())));
    // One UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair takes four for its two
    // units. The extra byte leaves room for the terminating zero that ICU adds. For "é" that is 4
    // bytes, of which 2 are used.
    std::string out(units.size() * 3 + 1, '\0');
    status = U_ZERO_ERROR;
    const auto written = ucnv_fromUChars(
        utf8.get(), out.data(), static_cast<int32_t>(out.size()), units.data(), static_cast<int32_t>(units.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    // `written` does not count the terminating zero, so this drops it together with the unused
    // room.
    out.resize(static_cast<std::size_t>(written));
    return out;
}

}  // namespace

std::string text(std::string_view body, const std::optional<std::string>& contentType)
{
    if (contentType) {
        if (const auto charset = charsetName(*contentType)) {
            // An unknown name, a quoted one and bytes that do not fit the charset all come back
            // empty and fall through to the guesses below.
            if (auto decoded = decode(body, *charset))
                return std::move(*decoded);
        }
    }
    if (isValidUTF8(body))
        return std::string(body);
    // Cannot fail, as Latin-1 gives every byte a character. A lone E9 byte declared as
    // "charset=utf-8" fails both earlier attempts and becomes "é" here.
    return textcoding::latin1ToUTF8(body);
}

}  // namespace BodyText

}  // namespace vellumbry
