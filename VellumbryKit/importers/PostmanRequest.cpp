/*
 * Converts one Postman request, with its URL, headers, auth, body, parameters and scripts, into an
 * APIRequest. request() drives the conversion; auth() and scripts() also serve folders and the
 * collection, and multipartField() also tells the description code which rows became fields. Rows
 * without a key text are skipped, and missing values become empty text, so odd input yields less
 * instead of an error. Auth that can't be carried over and headers signed for one send are
 * reported through the caller's notes. Headers must be read before the body, because a raw body's
 * mode depends on Content-Type.
 */
#include "importers/PostmanRequest.h"

#include "base/ASCIIText.h"
#include "building/TextRules.h"
#include "building/URLText.h"
#include "importers/PostmanDescriptions.h"
#include "importers/TreeReading.h"
#include "storage/OpenCollectionBlocks.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vellumbry::Postman {

using reading::elements;
using reading::isObject;
using reading::isSet;
using reading::member;
using reading::text;

namespace {

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// Texts of the elements that have one, or a scalar's own text, joined.
std::string joinedTexts(const Tree* value, std::string_view separator)
{
    if (std::optional<std::string> single = text(value))
        return *single;
    std::string joined;
    // A flag rather than a test for empty text, so an empty first piece still gets its separator:
    // a script whose first line is blank keeps that line.
    bool first = true;
    for (const Tree& element : elements(value)) {
        std::optional<std::string> piece = text(&element);
        if (!piece)
            continue;
        if (!first)
            joined += separator;
        joined += *piece;
        first = false;
    }
    return joined;
}

// A segment is a text or an object with a "value": "users" and an object holding ":id" give
// "users/:id".
std::string pathText(const Tree* path)
{
    if (std::optional<std::string> single = text(path))
        return *single;
    std::string joined;
    bool first = true;
    for (const Tree& element : elements(path)) {
        std::optional<std::string> piece = text(&element);
        if (!piece && isObject(&element))
            piece = text(element["value"]);
        if (!piece)
            continue;
        if (!first)
            joined += '/';
        joined += *piece;
        first = false;
    }
    return joined;
}

// Builds the URL from its parts when there is no raw text. Host "api/", port 80 and path "/v1"
// give "api:80/v1".
std::string assembledURL(const Tree& url)
{
    std::string out;
    if (std::optional<std::string> protocol = text(url["protocol"]))
        out += *protocol + "://";
    std::string host = joinedTexts(url["host"], ".");
    const std::optional<std::string> port = text(url["port"]);
    const std::string pathParts = pathText(url["path"]);
    std::string_view path = pathParts;
    // Exactly one "/" between host and path, however either side writes it.
    if (!path.empty() || port) {
        // Done before the port is added, which would otherwise follow the slash.
        while (host.ends_with('/'))
            host.pop_back();
    }
    out += host;
    if (port)
        out += ":" + *port;
    if (!path.empty()) {
        while (path.starts_with('/'))
            path.remove_prefix(1);
        out += "/";
        out += path;
    }
    std::vector<std::string> pieces;
    for (const Tree& row : elements(url["query"])) {
        // A disabled row stays out of the URL but isn't lost, as request() reads the same rows
        // into the parameters.
        if (isSet(row["disabled"]))
            continue;
        std::optional<std::string> key = text(row["key"]);
        if (!key)
            continue;
        std::optional<std::string> value = text(row["value"]);
        // A row without a value text gives the bare key, while an empty value gives "key=".
        pieces.push_back(value ? *key + "=" + *value : *key);
    }
    for (std::size_t index = 0; index < pieces.size(); ++index)
        out += (index == 0 ? "?" : "&") + pieces[index];
    return out;
}

// The names found in the URL decide which parameters exist and in what order; the file's variables
// only supply values and descriptions. A variable the URL doesn't name is dropped, and a name
// without a variable gets an empty value.
std::vector<Param> pathParams(const std::string& url, const Tree* urlValue)
{
    struct Entry {
        std::string key;
        std::string value;
        std::optional<std::string> description;
    };
    std::vector<Entry> entries;
    if (isObject(urlValue)) {
        for (const Tree& entry : elements((*urlValue)["variable"])) {
            if (std::optional<std::string> key = text(entry["key"]))
                entries.push_back({ std::move(*key), text(entry["value"], ""), rowDescription(entry["description"]) });
        }
    }
    std::vector<Param> params;
    for (std::string& name : URLText::pathParams(url)) {
        // When a key occurs twice, the first entry counts.
        const auto found
            = std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) { return entry.key == name; });
        if (found == entries.end())
            params.emplace_back(std::move(name), "", Param::Kind::path, true);
        else
            params.emplace_back(std::move(name), found->value, Param::Kind::path, true, found->description);
    }
    return params;
}

// The value of the first header named Content-Type in any letter case, enabled or not.
std::string contentType(const std::vector<KeyValue>& headers)
{
    for (const KeyValue& header : headers) {
        if (asciiLowercased(header.name) == "content-type")
            return asciiLowercased(header.value);
    }
    return {};
}

// Postman sends no body, and so no Content-Type, for an empty raw text.
void rawBody(const Tree& value, APIRequest& request)
{
    std::string raw = text(value["raw"], "");
    if (raw.empty())
        return;
    // The editor language and the Content-Type header both count, and JSON is tested before XML:
    // language "xml" with an "application/json" header gives JSON. A language of "text" doesn't
    // overrule a header that says JSON or XML.
    const std::string language = asciiLowercased(text(member(member(value["options"], "raw"), "language"), ""));
    const std::string type = contentType(request.headers);
    Body& body = request.body;
    body.raw = std::move(raw);
    if (language == "json" || contains(type, "json"))
        body.mode = Body::Mode::json;
    else if (language == "xml" || contains(type, "xml"))
        body.mode = Body::Mode::xml;
    else
        body.mode = Body::Mode::text;
    body.form.clear();
    body.multipart.clear();
    body.files.clear();
}

struct AuthType {
    std::string_view type;
    std::string_view displayName;
};

// Readable names for the note that auth() writes. "oauth2" is listed because a block without an
// access token ends up there too.
constexpr std::array<AuthType, 9> notImportedAuthTypes { {
    { "oauth2", "OAuth 2.0" },
    { "oauth1", "OAuth 1.0" },
    { "awsv4", "AWS Signature" },
    { "hawk", "Hawk" },
    { "ntlm", "NTLM" },
    { "akamai", "Akamai EdgeGrid" },
    { "edgegrid", "Akamai EdgeGrid" },
    { "jwt", "JWT" },
    { "asap", "ASAP" },
} };

std::string displayName(const std::string& type)
{
    for (const AuthType& known : notImportedAuthTypes) {
        if (known.type == type)
            return std::string(known.displayName);
    }
    // A type not in the table is shown as the file writes it.
    return type;
}

// The kind of signature in an Authorization header that was computed for one send: a Digest
// response to a server's nonce, an AWS Signature over the request and its time, an OAuth 1.0
// signature with its nonce and timestamp. Nothing for a header that stays valid, such as a token.
std::optional<std::string_view> signatureKind(const KeyValue& header)
{
    if (asciiLowercased(header.name) != "authorization")
        return std::nullopt;
    // Trimmed and lowercased, so the scheme matches however it is written. The space after each
    // scheme below makes it match as a whole word.
    const std::string value = asciiLowercased(text::trimWhitespace(header.value));
    if (value.starts_with("digest "))
        return "Digest";
    if (value.starts_with("aws4-hmac-sha256 "))
        return "AWS Signature";
    // The scheme alone isn't enough, since "OAuth" can also precede a plain token that stays
    // valid.
    if (value.starts_with("oauth ") && contains(value, "oauth_signature"))
        return "OAuth 1.0";
    return std::nullopt;
}

// Kept as written, since it shows what the server expects; the user learns that it must be
// made again before it is accepted.
void noteSignedHeader(const std::vector<KeyValue>& headers, std::string_view owner, std::vector<std::string>& notes)
{
    for (const KeyValue& header : headers) {
        // A disabled header isn't sent, so it needs no warning.
        if (!header.enabled)
            continue;
        if (const std::optional<std::string_view> kind = signatureKind(header)) {
            notes.push_back("“" + std::string(owner) + "” has an Authorization header signed for one earlier send ("
                + std::string(*kind) + "); it’s kept, but renew it before sending.");
            // One note per request is enough, even with several signed headers.
            return;
        }
    }
}

// Postman sends the access token an OAuth 2.0 block holds as its header prefix (Bearer unless
// the block names another) and the token, or as the query item access_token; fetching a new
// token is not imported, so a block without one sends nothing.
std::optional<Auth> heldOAuth2Token(const Tree& block)
{
    std::string token = authParam(block, "accessToken", "oauth2");
    if (token.empty())
        return std::nullopt;
    // Query placement is tested first, as the header prefix has no meaning there.
    if (authParam(block, "addTokenTo", "oauth2") == "queryParams")
        return Auth::apikey("access_token", std::move(token), Auth::Placement::query);
    const std::string prefix(text::trimWhitespace(authParam(block, "headerPrefix", "oauth2")));
    if (prefix.empty() || asciiLowercased(prefix) == "bearer")
        return Auth::bearer(std::move(token));
    // Bearer auth can't hold another prefix, so the whole header value goes in as an API key:
    // prefix "Token" and token "abc" give an Authorization header of "Token abc".
    return Auth::apikey("Authorization", prefix + " " + token, Auth::Placement::header);
}

} // namespace

// Tries a plain text first, then a non-empty "raw", and only then puts the parts together. A
// missing URL gives an empty text.
std::string urlText(const Tree* url)
{
    if (!url)
        return {};
    if (std::optional<std::string> scalar = url->scalarText())
        return *scalar;
    if (std::optional<std::string> raw = text((*url)["raw"]); raw && !raw->empty())
        return *raw;
    return assembledURL(*url);
}

// A disabled header is kept and switched off rather than dropped. The same holds for query
// parameters and form rows.
std::optional<KeyValue> header(const Tree& element)
{
    std::optional<std::string> key = text(element["key"]);
    if (!key)
        return std::nullopt;
    return KeyValue(std::move(*key), text(element["value"], ""), !isSet(element["disabled"]),
        rowDescription(element["description"]));
}

std::optional<Param> queryParam(const Tree& element)
{
    std::optional<std::string> key = text(element["key"]);
    if (!key)
        return std::nullopt;
    return Param(std::move(*key), text(element["value"], ""), Param::Kind::query, !isSet(element["disabled"]),
        rowDescription(element["description"]));
}

// The caller has already checked the key and passes it as the name, so a row always results.
KeyValue formRow(std::string name, const Tree& element)
{
    return KeyValue(std::move(name), text(element["value"], ""), !isSet(element["disabled"]),
        rowDescription(element["description"]));
}

// keepFormDataDescriptions calls this again to count rows, so a change to which rows give nothing
// reaches both places. The row's description isn't read here because the field has no place for
// it.
std::optional<MultipartField> multipartField(const Tree& element)
{
    std::optional<std::string> key = text(element["key"]);
    if (!key)
        return std::nullopt;
    MultipartField field;
    field.name = std::move(*key);
    if (text(element["type"]) == "file") {
        field.isFile = true;
        const Tree* source = element["src"];
        // "src" is one path or an array of paths. With neither, the field stays a file field
        // without files.
        if (std::optional<std::string> single = text(source)) {
            field.files.push_back(std::move(*single));
        } else {
            for (const Tree& path : elements(source)) {
                if (std::optional<std::string> piece = text(&path))
                    field.files.push_back(std::move(*piece));
            }
        }
    } else {
        field.value = text(element["value"], "");
    }
    field.contentType = text(element["contentType"]);
    field.enabled = !isSet(element["disabled"]);
    return field;
}

// Leaves the request's body as it was when the block is missing, disabled, without a mode, or of a
// mode not handled below.
void body(const Tree* value, APIRequest& request)
{
    if (!isObject(value) || isSet((*value)["disabled"]))
        return;
    const std::optional<std::string> mode = text((*value)["mode"]);
    if (!mode)
        return;
    if (*mode == "raw") {
        rawBody(*value, request);
        return;
    }
    // An empty form goes out as no body at all.
    if (*mode == "urlencoded") {
        // Collected apart from the request, so the mode changes only once there is a row to send.
        std::vector<KeyValue> rows;
        for (const Tree& element : elements((*value)["urlencoded"])) {
            if (std::optional<std::string> key = text(element["key"]))
                rows.push_back(formRow(std::move(*key), element));
        }
        if (rows.empty())
            return;
        request.body.mode = Body::Mode::formURLEncoded;
        request.body.form = std::move(rows);
        return;
    }
    if (*mode == "formdata") {
        std::vector<MultipartField> fields;
        for (const Tree& element : elements((*value)["formdata"])) {
            if (std::optional<MultipartField> field = multipartField(element))
                fields.push_back(std::move(*field));
        }
        if (fields.empty())
            return;
        request.body.mode = Body::Mode::multipart;
        request.body.multipart = std::move(fields);
        return;
    }
    // Without a file chosen it stays a file body, so the user sees what is still to choose.
    if (*mode == "file") {
        request.body.mode = Body::Mode::file;
        request.body.files = { FileVariant(text(member((*value)["file"], "src"), ""), "", true) };
        return;
    }
    if (*mode == "graphql") {
        const Tree* graphql = (*value)["graphql"];
        // GraphQL is a kind of request, not a body mode. The importer drops bodies only from http
        // requests, so a GraphQL request keeps its query whatever its method.
        request.kind = RequestKind::graphql;
        request.graphql.query = text(member(graphql, "query"), "");
        request.graphql.variables = text(member(graphql, "variables"), "");
    }
}

// Reads either layout of an auth block: an array of key and value objects, or one object with the
// names as members. For "token" of type "bearer", both a row with that key and a member "token"
// answer. The first matching row counts, and a missing parameter gives an empty text.
std::string authParam(const Tree& block, std::string_view name, std::string_view type)
{
    const Tree* parameters = block[type];
    if (reading::isArray(parameters)) {
        for (const Tree& element : elements(parameters)) {
            if (isObject(&element) && text(element["key"]) == name)
                return text(element["value"], "");
        }
        return {};
    }
    return text(member(parameters, name), "");
}

// No value means the block says nothing about auth, which callers treat differently from No Auth:
// a folder then passes on what encloses it. An explicit No Auth, or a type that can't be imported,
// gives Auth::none() and so switches auth off.
std::optional<Auth> auth(const Tree* block, std::string_view owner, std::vector<std::string>& notes)
{
    // Also covers a null block, which the line below would dereference.
    if (reading::members(block).empty())
        return std::nullopt;
    const std::optional<std::string> type = text((*block)["type"]);
    if (!type)
        return std::nullopt;
    const auto parameter = [&](std::string_view name) { return authParam(*block, name, *type); };
    if (*type == "noauth")
        return Auth::none();
    if (*type == "inherit")
        return Auth::inherit();
    if (*type == "bearer")
        return Auth::bearer(parameter("token"));
    if (*type == "basic")
        return Auth::basic(parameter("username"), parameter("password"));
    if (*type == "digest") {
        // Digest takes the same two fields as basic, so only the mode is changed.
        Auth digest = Auth::basic(parameter("username"), parameter("password"));
        digest.mode = Auth::Mode::digest;
        return digest;
    }
    // Without a held token this falls through to the note at the end.
    if (*type == "oauth2") {
        if (std::optional<Auth> held = heldOAuth2Token(*block))
            return held;
    }
    if (*type == "apikey") {
        std::string key = parameter("key");
        // An empty key becomes "X-API-Key", and any placement other than "query" means a header.
        return Auth::apikey(key.empty() ? "X-API-Key" : std::move(key), parameter("value"),
            parameter("in") == "query" ? Auth::Placement::query : Auth::Placement::header);
    }
    notes.push_back("“" + std::string(owner) + "” uses " + displayName(*type)
        + " auth, which Vellumbry doesn’t import yet. It’s set to No Auth.");
    return Auth::none();
}

// A later event for the same moment replaces an earlier one; their sources aren't joined. Events
// for other moments are ignored.
Scripts scripts(const Tree* events)
{
    Scripts scripts;
    for (const Tree& event : elements(events)) {
        if (!isObject(&event) || isSet(event["disabled"]))
            continue;
        const Tree* script = event["script"];
        // "exec" is one text or an array of lines, which are joined by line breaks.
        std::string source = isObject(script) ? joinedTexts((*script)["exec"], "\n") : std::string();
        const std::optional<std::string> listen = text(event["listen"]);
        if (listen == "prerequest")
            scripts.beforeRequest = std::move(source);
        else if (listen == "test")
            scripts.tests = std::move(source);
    }
    return scripts;
}

APIRequest request(const Tree& value, const std::string& name, const Tree& item, std::vector<std::string>& notes)
{
    // A request given as a plain text is only a URL, so it keeps these defaults, GET among them.
    APIRequest request("", name, RequestKind::http, "GET", "");
    const Tree* url = nullptr;
    if (std::optional<std::string> plainURL = value.scalarText()) {
        request.url = std::move(*plainURL);
    } else {
        // Uppercase matters later: the importer compares with "GET" and "HEAD" exactly when it
        // decides whether to drop the body.
        request.method = text::uppercased(text(value["method"], "GET"));
        url = value["url"];
        request.url = urlText(url);
        for (const Tree& element : elements(value["header"])) {
            if (std::optional<KeyValue> row = header(element))
                request.headers.push_back(std::move(*row));
        }
        // Without auth of its own the request keeps the auth it was constructed with.
        if (std::optional<Auth> own = auth(value["auth"], name, notes))
            request.auth = std::move(*own);
        noteSignedHeader(request.headers, name, notes);
        request.docs = OpenCollection::docsText(value["description"]);
        // Comes after the headers, where rawBody looks for the Content-Type.
        body(value["body"], request);
    }

    // The file's rows are preferred to the URL text because they also hold disabled parameters and
    // descriptions. For a plain text URL, url is still null and the parameters are read from the
    // text.
    const Tree* query = member(url, "query");
    if (isObject(url) && reading::isArray(query)) {
        for (const Tree& element : elements(query)) {
            if (std::optional<Param> param = queryParam(element))
                request.params.push_back(std::move(*param));
        }
    } else {
        request.params = URLText::params(request.url, {});
    }
    // Path parameters follow the query parameters and are found in the final URL, so request.url
    // must be set by now.
    for (Param& param : pathParams(request.url, url))
        request.params.push_back(std::move(param));

    // Scripts hang on the item around the request, not on the request value itself.
    request.scripts = scripts(item["event"]);
    return request;
}

} // namespace vellumbry::Postman
