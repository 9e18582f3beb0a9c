#pragma once

#include "building/Header.h"
#include "building/PreparedRequest.h"
#include "building/SendContext.h"
#include "curl/BasicCredentials.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry {

// The languages a request can be copied as, in menu order.
enum class SnippetLanguage { swift, python, javascript, httpie };

namespace SnippetLanguages {
inline constexpr std::array all { SnippetLanguage::swift, SnippetLanguage::python, SnippetLanguage::javascript,
    SnippetLanguage::httpie };
}
std::string_view rawValue(SnippetLanguage language);  // "swift", "python", "javascript", "httpie"
std::string_view title(SnippetLanguage language);     // "Swift (URLSession)", …
// Exactly one of the four raw values, with case; none for any other text.
std::optional<SnippetLanguage> snippetLanguage(std::string_view rawValue);

// What the cURL writer and the four snippet renderers share: the masking of keyring secrets
// before a request is prepared, the neutral description of a prepared request, and putting
// the {{name}} references back.
namespace Snippet {

// From each placeholder word ("VBSECRET", a number from 1, "X") to the reference {{name}}
// of the secret it stands for.
using SecretMap = std::map<std::string, std::string>;

struct Field {
    std::string name;
    std::string value;                    // empty for a file part
    std::optional<std::string> filename;  // present for a file part
    // A file part's file as the request names it; absent when only the body's bytes are
    // known, and the file is then named by its file name.
    std::optional<std::string> path;
    std::optional<std::string> contentType; // the part's own Content-Type

    // The file a copy reads for a file part.
    std::string file() const { return path.value_or(filename.value_or(std::string())); }

    friend bool operator==(const Field&, const Field&) = default;
};

struct Body {
    enum class Kind { text, multipart, none, binary, file };

    Kind kind = Kind::none;
    std::string text;           // text, and a file's bytes sent when they are text
    std::vector<Field> fields;  // multipart only
    std::optional<PreparedRequest::BodyFile> file;  // file only: the file the request sends

    static Body none() { return {}; }
    static Body binary() { return { Kind::binary, {}, {}, {} }; }
    static Body plain(std::string text) { return { Kind::text, std::move(text), {}, {} }; }
    static Body multipart(std::vector<Field> fields) { return { Kind::multipart, {}, std::move(fields), {} }; }
    static Body fromFile(PreparedRequest::BodyFile file) { return { Kind::file, {}, {}, std::move(file) }; }

    friend bool operator==(const Body&, const Body&) = default;
};

// The request as the renderers see it.
struct Parts {
    std::string method;
    std::string url;
    std::vector<Header> headers;
    std::optional<Curl::UserPassword> basic;
    std::optional<Curl::UserPassword> digest;
    Body body;
    double timeout = 60;
    // A limit of 0 follows nothing, and reads as not following.
    bool followRedirects = true;
    int maxRedirects = 5;
    // Headers that carry a secret the request sends to its own origin only, and that the peers
    // would carry on to wherever a redirect leads: a copy with one follows no redirect.
    std::vector<std::string> originOnlyHeaders;

    // Whether the copy follows redirects: as the request does, unless it would carry an
    // origin-only header to another host.
    bool copyFollowsRedirects() const { return followRedirects && originOnlyHeaders.empty(); }

    friend bool operator==(const Parts&, const Parts&) = default;
};

// The secret headers of a request the peers would carry on along redirects to another origin,
// where the request drops them: all but Authorization and Cookie, which curl, requests and
// HTTPie drop themselves. Each name once, as first written.
std::vector<std::string> originOnlyHeaders(const PreparedRequest& request);
// The comment's words (without a comment mark) on why a copy follows no redirect; empty when
// there are no such headers.
std::string originOnlyNote(const std::vector<std::string>& headers);

// Replaces the values of the collection's secrets and of the named environment secrets by
// placeholder words, so that no secret value reaches copied text, and returns the map from
// each placeholder to its reference. Collection secrets are numbered first, in ascending
// name order, then the environment secrets that have a value. An empty value holds no secret
// and stays empty, so that the copy leaves out what the request leaves out for it (a bearer
// token that is empty, say).
// `environmentSecretNames` are the enabled secret variables of the chosen environment.
SecretMap maskSecrets(SendContext& context, std::vector<std::string> environmentSecretNames);

Parts parts(const PreparedRequest& request);
// Whether the request follows a redirect at all: it does not when its limit is 0.
bool followsRedirects(const PreparedRequest& request);
// The fields of a multipart body the builder made from the request's fields.
std::vector<Field> fields(const std::vector<PreparedPart>& parts);
// The fields of a multipart body known only by its bytes, as a pasted raw body is.
std::vector<Field> fields(std::string_view multipartBody, std::string_view boundary);
// One part: its Content-Disposition's name and filename (quoted or not) and its Content-Type.
std::optional<Field> field(std::string_view section);

// Every placeholder replaced by its reference, the longest placeholder first.
std::string restoreSecrets(std::string_view text, const SecretMap& secrets);

// Parts with every text's placeholders replaced by their references. Renderers quote each
// text after this, so that no secret name can end a literal early.
Parts restoringSecrets(Parts parts, const SecretMap& secrets);

// The shared readings of a prepared body.
// True when the body is empty, or its first 4096 bytes decode as UTF-8 (the whole body
// failing that) and hold no zero byte.
bool isTextBody(std::string_view bytes);
// UTF-8 as it is, else every byte read as ISO Latin 1.
std::string multipartText(std::string_view bytes);
// The value after the last "boundary=", or the whole value when there is none.
std::string boundary(std::string_view contentType);
// The first header with this name, ignoring case.
const Header* firstHeader(const std::vector<Header>& headers, std::string_view name);
// The user and password of an Authorization value "Basic <base64>" (with case), when its
// Base64 is strict, UTF-8 and holds a colon.
std::optional<Curl::UserPassword> basicAuthorization(std::string_view value);
bool isDefaultHeader(const Header& header);

}  // namespace Snippet

}  // namespace vellumbry
