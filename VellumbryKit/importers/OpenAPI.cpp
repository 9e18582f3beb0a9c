/*
 * Turns an OpenAPI 3.x or Swagger 2.0 document into a collection. Bytes go through parse,
 * importCollection checks the version, and an Importer then walks the tree: servers, default auth
 * and tags first, then each operation, which becomes a request filed under its first tag. The
 * Importer's members are shared by these steps, above all the server list, whose positions decide
 * the names of the base URL variables. Order therefore matters: the variables, folders and notes
 * are put together only after the paths have been read. The free functions at the end resolve
 * server addresses and name requests and environments.
 */
#include "importers/OpenAPI.h"

#include "base/UTF8.h"
#include "building/TextRules.h"
#include "building/URLText.h"
#include "importers/OpenAPIAuth.h"
#include "importers/OpenAPIExamples.h"
#include "importers/OpenAPIRequestBody.h"
#include "importers/TreeReading.h"
#include "model/FileNames.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <utility>

namespace vellumbry::OpenAPI {

using reading::elements;
using reading::isObject;
using reading::isSet;
using reading::member;
using reading::members;
using reading::text;

namespace {

// Counted in user-perceived characters, not bytes.
constexpr std::size_t longestRequestName = 100;

std::string unsupportedMessage(const std::string& version)
{
    return "OpenAPI " + version + " isn’t supported. Vellumbry reads OpenAPI 3.x and Swagger 2.0.";
}

// The first Unicode scalar of a well-formed UTF-8 text and its length in bytes.
char32_t firstScalar(std::string_view text, std::size_t& length)
{
    const auto byte = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
    const unsigned char lead = byte(0);
    // The text must not be empty, and the lead byte alone decides the length. For C3 A9 the length
    // is 2, the mask 0x7F >> 2 = 0x1F leaves 3 of the lead, and (3 << 6) | 0x29 gives 0xE9, "é".
    length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (length == 1)
        return lead;
    char32_t scalar = lead & (0x7F >> length);
    for (std::size_t index = 1; index < length; ++index)
        scalar = (scalar << 6) | (byte(index) & 0x3F);
    return scalar;
}

// The first `count` user-perceived characters of a well-formed UTF-8 text.
std::string prefixOfCharacters(const std::string& text, std::size_t count)
{
    // A character takes at least one byte, so a text of no more than `count` bytes can't hold too
    // many and needs no break iterator.
    if (text.size() <= count)
        return text;
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status))
        return text;
    clusters->setText(unicode);
    // Boundaries are offsets in UTF-16 units, so the cut is made on the ICU string and not on the
    // UTF-8 bytes. Running out of boundaries means the text has fewer than `count` characters and
    // is returned whole.
    int32_t end = clusters->first();
    for (std::size_t taken = 0; taken < count && end != icu::BreakIterator::DONE; ++taken)
        end = clusters->next();
    if (end == icu::BreakIterator::DONE)
        return text;
    std::string prefix;
    unicode.tempSubString(0, end).toUTF8String(prefix);
    return prefix;
}

// Removes one slash at most, so "/v1//" becomes "/v1/". Server addresses pass through here because
// requestPath supplies the slash that joins them to the path.
std::string withoutTrailingSlash(std::string_view address)
{
    if (address.ends_with('/'))
        address.remove_suffix(1);
    return std::string(address);
}

// Template parameters "{name}" become the ":name" segments that requests use.
std::string requestPath(std::string_view path)
{
    std::string out;
    out.reserve(path.size() + 1);
    std::size_t index = 0;
    while (index < path.size()) {
        if (path[index] == '{') {
            // The search stops at a slash too, so a brace must close within its own segment.
            // "/pets/{petId}/photos" becomes "/pets/:petId/photos", while "/a/{b/c}" and an empty
            // "{}" are copied unchanged.
            const std::size_t end = path.find_first_of("}/", index + 1);
            if (end != std::string_view::npos && path[end] == '}' && end > index + 1) {
                out += ':';
                out += path.substr(index + 1, end - index - 1);
                index = end + 1;
                continue;
            }
        }
        out += path[index++];
    }
    // The server address ends without its slash, so a path lacking one would run into the host. An
    // empty path becomes "/".
    if (!out.starts_with('/'))
        out.insert(out.begin(), '/');
    return out;
}

// The working state of one import; nothing outlives the call.
class Importer {
public:
    explicit Importer(const Tree& document)
        : root_(document)
        , isSwagger_(document["swagger"] != nullptr)
        , schemes_(isSwagger_ ? document["securityDefinitions"] : member(document["components"], "securitySchemes"))
    {
    }

    APICollection run();

private:
    // Points into the document; isFile is set for Swagger's "file" type and decides both the
    // body's mode and whether the field gets an example value.
    struct FormParameter {
        const Tree* parameter;
        bool isFile;
    };

    std::vector<std::string> documentServers() const;
    void readTags();
    void readPaths();
    APIRequest request(const Tree& operation, std::string_view method, std::string_view path,
        const std::vector<std::string>& pathServers, const Tree& pathItem);
    std::string serverReference(const Tree& operation, const std::vector<std::string>& pathServers);
    std::vector<const Tree*> parameters(const Tree& pathItem, const Tree& operation) const;
    void applyParameters(const std::vector<const Tree*>& parameters, const Tree& operation, APIRequest& request);
    void applyFormBody(const std::vector<FormParameter>& form, const Tree& operation, APIRequest& request);
    const Tree* consumes(const Tree& operation) const;
    std::string uploadType(const Tree& operation) const;
    void place(APIRequest request, const Tree& operation);
    std::vector<CollectionItem> items();

    // Held by reference, so the document must outlive the Importer; schemes_ and the parameter
    // lists point into it as well.
    const Tree& root_;
    const bool isSwagger_;
    // Must stay declared after isSwagger_, which its initializer reads: members are initialized in
    // declaration order. Null when the document declares no schemes.
    const Tree* schemes_;
    // Distinct addresses without their trailing slash, in order of first use. Entries are only
    // appended, because requests already refer to them by position.
    std::vector<std::string> serverList_;
    std::vector<std::string> documentServers_;
    std::vector<std::string> notes_;
    // The order of the folders: declared tags first, then undeclared ones as operations bring them
    // up.
    std::vector<std::string> tagOrder_;
    // Has entries for declared tags only; the value is empty when the tag has no description.
    std::unordered_map<std::string, std::optional<std::string>> tagDescriptions_;
    std::unordered_map<std::string, std::vector<APIRequest>> taggedRequests_;
    std::vector<APIRequest> untaggedRequests_;
    Auth defaultAuth_ = Auth::none();
    // One budget for the whole import, so large examples in early operations leave less for later
    // ones.
    ExampleBudget budget_;
};

APICollection Importer::run()
{
    const Tree* info = root_["info"];
    std::string title = text(member(info, "title"), "");
    APICollection collection(title.empty() ? "API" : std::move(title));
    collection.version = text(member(info, "version"));
    collection.docs = text(member(info, "description"), "");

    documentServers_ = documentServers();
    // Registers the document's first server before any path is read, so that it gets the name
    // "baseUrl" even if the first operation uses a server of its own.
    if (!documentServers_.empty())
        variableName(documentServers_.front(), serverList_);

    // Must be known before readPaths, since request() compares each operation's auth with it.
    defaultAuth_ = auth(root_["security"], schemes_, root_, notes_).value_or(Auth::none());
    collection.defaults.auth = defaultAuth_;
    readTags();
    readPaths();
    collection.items = items();
    // Has to follow readPaths, which adds the servers of paths and operations to the list.
    collection.defaults.variables = baseURLVariables(serverList_);

    // Relative addresses of paths and operations as well as the document's: each variable needs a host.
    for (const Variable& variable : collection.defaults.variables) {
        if (variable.value.starts_with('/'))
            notes_.push_back("The server address “" + variable.value + "” has no host. Set " + variable.name
                + " to the full address.");
    }
    if (budget_.wasCutShort())
        notes_.emplace_back(examplesCutShortNote);

    // A single server is already covered by the collection's variables. Two or more can only come
    // from an OpenAPI 3 "servers" list, as the Swagger branch gives exactly one address, so the
    // descriptions read here line up with the addresses by index.
    if (documentServers_.size() >= 2) {
        std::vector<std::optional<std::string>> descriptions;
        for (const Tree& server : elements(root_["servers"]))
            descriptions.push_back(text(member(&server, "description")));
        collection.environments = serverEnvironments(documentServers_, descriptions);
    }
    collection.problems = std::move(notes_);
    return collection;
}

std::vector<std::string> Importer::documentServers() const
{
    if (!isSwagger_)
        return serverURLs(root_["servers"]);
    const std::string basePath = text(root_["basePath"], "");
    const std::optional<std::string> host = text(root_["host"]);
    // Swagger without a host still yields one address, made of the local address and the base
    // path. With a host, the first listed scheme is used, or https when none is given.
    if (!host)
        return { std::string(localAddress) + basePath };
    const std::span<const Tree> schemes = elements(root_["schemes"]);
    const std::string scheme = schemes.empty() ? "https" : text(&schemes.front(), "https");
    return { scheme + "://" + *host + basePath };
}

void Importer::readTags()
{
    for (const Tree& tag : elements(root_["tags"])) {
        std::optional<std::string> name = text(member(&tag, "name"));
        if (!name)
            continue;
        // A repeated tag keeps its first place in the order but takes the description of its last
        // occurrence.
        if (!tagDescriptions_.contains(*name))
            tagOrder_.push_back(*name);
        tagDescriptions_[*name] = text(tag["description"]);
    }
}

void Importer::readPaths()
{
    for (const Tree::Pair& path : members(root_["paths"])) {
        // A path item may itself be a reference; one that can't be resolved is skipped.
        const Tree* pathItem = resolveRef(&path.value, root_);
        if (!pathItem)
            continue;
        const std::vector<std::string> pathServers = serverURLs((*pathItem)["servers"]);
        // Operations come out in the order of methodKeys, not in that of the document.
        for (const std::string_view method : methodKeys) {
            if (const Tree* operation = (*pathItem)[method])
                place(request(*operation, method, path.key, pathServers, *pathItem), *operation);
        }
    }
}

std::string Importer::serverReference(const Tree& operation, const std::vector<std::string>& pathServers)
{
    // The closest level that lists a server wins: operation, then path item, then document. Only
    // the first server of that level is used.
    std::vector<std::string> own = serverURLs(operation["servers"]);
    const std::string* server = !own.empty() ? &own.front()
        : !pathServers.empty()               ? &pathServers.front()
        : !documentServers_.empty()          ? &documentServers_.front()
                                             : nullptr;
    if (server)
        return "{{" + variableName(*server, serverList_) + "}}";
    // Without this entry "{{baseUrl}}" would have no variable behind it, since baseURLVariables
    // defines one per list entry.
    if (serverList_.empty())
        serverList_.emplace_back(localAddress);
    return "{{baseUrl}}";
}

APIRequest Importer::request(const Tree& operation, std::string_view method, std::string_view path,
    const std::vector<std::string>& pathServers, const Tree& pathItem)
{
    std::string url = serverReference(operation, pathServers) + requestPath(path);
    // The URL is left empty here because its query depends on the parameters, which are read
    // further down.
    APIRequest request("", requestName(operation, method, path), RequestKind::http, text::uppercased(method), "");

    const std::optional<std::string> description = text(operation["description"]);
    const bool deprecated = isSet(operation["deprecated"]);
    if (description && deprecated)
        request.docs = *description + "\n\nDeprecated.";
    else if (description)
        request.docs = *description;
    else if (deprecated)
        request.docs = "Deprecated.";

    applyParameters(parameters(pathItem, operation), operation, request);
    // Needs request.params to be complete, so applyParameters has to run first.
    request.url = URLText::replacingQuery(url, request.params);

    if (const Tree* requestBody = resolveRef(operation["requestBody"], root_))
        applyRequestBody(*requestBody, request, root_, budget_);

    // Only an auth that differs from the document's default is stored on the request; an equal or
    // absent one leaves request.auth untouched.
    if (std::optional<Auth> own = auth(operation["security"], schemes_, root_, notes_); own && *own != defaultAuth_)
        request.auth = std::move(*own);
    return request;
}

// The path item's parameters, then the operation's; a later one replaces an earlier one of
// the same name and location.
std::vector<const Tree*> Importer::parameters(const Tree& pathItem, const Tree& operation) const
{
    std::vector<const Tree*> list;
    for (const Tree* source : { pathItem["parameters"], operation["parameters"] }) {
        for (const Tree& element : elements(source)) {
            const Tree* parameter = resolveRef(&element, root_);
            const std::optional<std::string> name = text(member(parameter, "name"));
            // Also guards the dereference below: a reference that can't be resolved has no name
            // and is dropped here.
            if (!name)
                continue;
            const std::optional<std::string> location = text((*parameter)["in"]);
            // A replaced parameter moves to the end: path-level "id" and "q" followed by the
            // operation's "id" give "q", "id". The same name in another location is a different
            // parameter and stays.
            std::erase_if(list, [&](const Tree* earlier) {
                return text((*earlier)["name"]) == name && text((*earlier)["in"]) == location;
            });
            list.push_back(parameter);
        }
    }
    return list;
}

void Importer::applyParameters(const std::vector<const Tree*>& parameters, const Tree& operation, APIRequest& request)
{
    std::vector<std::string> cookies;
    std::vector<FormParameter> form;
    for (const Tree* parameter : parameters) {
        const bool required = isSet((*parameter)["required"]);
        // Swagger's non-body parameters carry their type on the parameter itself, so without a
        // schema the parameter stands in for it.
        const Tree* schema = resolveRef((*parameter)["schema"], root_);
        std::string value = exampleValue(*parameter, schema ? *schema : *parameter, root_);
        budget_.startExample();
        // An example beyond the budget becomes empty, which below also disables an optional header
        // and drops an optional cookie.
        if (!budget_.takeText(value))
            value.clear();
        std::string name = text((*parameter)["name"], "");
        std::optional<std::string> description = text((*parameter)["description"]);
        const std::optional<std::string> location = text((*parameter)["in"]);
        if (location == "path") {
            request.params.emplace_back(
                std::move(name), std::move(value), Param::Kind::path, true, std::move(description));
        } else if (location == "query") {
            request.params.emplace_back(
                std::move(name), std::move(value), Param::Kind::query, required, std::move(description));
        } else if (location == "header") {
            // An optional header without an example is kept but disabled, so it remains visible
            // without being sent empty.
            const bool enabled = required || !value.empty();
            request.headers.emplace_back(std::move(name), std::move(value), enabled, std::move(description));
        } else if (location == "cookie") {
            // All cookies share one header and can't be disabled singly, so an optional one
            // without a value is left out.
            if (required || !value.empty())
                cookies.push_back(name + "=" + value);
        } else if (location == "body" && isBinarySchema((*parameter)["schema"], root_)) {
            applyFileBody(uploadType(operation), request);
        } else if (location == "body") {
            request.body.mode = Body::Mode::json;
            request.body.raw.clear();
            exampleTree((*parameter)["schema"], root_, 0, budget_).writeJSON(request.body.raw, 0, false);
        } else if (location == "formData") {
            // Only collected here: whether the form is multipart depends on all of its fields
            // together.
            form.push_back({ parameter, text((*parameter)["type"]) == "file" });
        }
    }
    // Joined into one header value, such as "a=1; b=2".
    if (!cookies.empty()) {
        std::string joined;
        for (const std::string& cookie : cookies)
            joined += (joined.empty() ? "" : "; ") + cookie;
        request.headers.emplace_back("Cookie", std::move(joined));
    }
    if (!form.empty())
        applyFormBody(form, operation, request);
}

// Swagger's media types of an operation's body: its own when it says, else the document's.
const Tree* Importer::consumes(const Tree& operation) const
{
    // An empty list on the operation still counts as its own and hides the document's.
    return operation["consumes"] ? operation["consumes"] : root_["consumes"];
}

// The first media type a Swagger upload may be sent as; empty (the file's own type) for none.
std::string Importer::uploadType(const Tree& operation) const
{
    for (const Tree& mediaType : elements(consumes(operation))) {
        // A range names no single type to send, so the search moves on to the next entry.
        if (std::optional<std::string> type = text(&mediaType); type && !isMediaRange(*type))
            return std::move(*type);
    }
    return {};
}

void Importer::applyFormBody(const std::vector<FormParameter>& form, const Tree& operation, APIRequest& request)
{
    // One file field is enough to make the form multipart, whatever media types are listed,
    // because URL-encoded forms can't carry files. Without a file, "multipart/form-data" has to be
    // among the listed types.
    bool multipart = std::any_of(form.begin(), form.end(), [](const FormParameter& field) { return field.isFile; });
    for (const Tree& mediaType : elements(consumes(operation)))
        multipart = multipart || text(&mediaType) == "multipart/form-data";

    const auto valueOf = [&](const FormParameter& field) {
        std::string value = exampleValue(*field.parameter, *field.parameter, root_);
        budget_.startExample();
        return budget_.takeText(value) ? value : std::string();
    };
    if (multipart) {
        request.body.mode = Body::Mode::multipart;
        request.body.multipart.clear();
        for (const FormParameter& field : form) {
            MultipartField part;
            part.name = text((*field.parameter)["name"], "");
            part.isFile = field.isFile;
            // A file field keeps its value empty and takes nothing from the example budget.
            if (!field.isFile)
                part.value = valueOf(field);
            request.body.multipart.push_back(std::move(part));
        }
        return;
    }
    request.body.mode = Body::Mode::formURLEncoded;
    request.body.form.clear();
    for (const FormParameter& field : form)
        request.body.form.emplace_back(text((*field.parameter)["name"], ""), valueOf(field));
}

void Importer::place(APIRequest request, const Tree& operation)
{
    const std::span<const Tree> tags = elements(operation["tags"]);
    // Only the first tag counts, so a request with several tags lands in one folder instead of
    // being duplicated.
    std::optional<std::string> tag = tags.empty() ? std::nullopt : text(&tags.front());
    if (!tag) {
        untaggedRequests_.push_back(std::move(request));
        return;
    }
    // Declared tags are already in the list because readTags ran earlier; others are appended at
    // first use.
    if (std::find(tagOrder_.begin(), tagOrder_.end(), *tag) == tagOrder_.end())
        tagOrder_.push_back(*tag);
    taggedRequests_[*tag].push_back(std::move(request));
}

std::vector<CollectionItem> Importer::items()
{
    std::vector<CollectionItem> items;
    for (const std::string& tag : tagOrder_) {
        const auto requests = taggedRequests_.find(tag);
        // A tag that is declared but used by no operation gets no folder.
        if (requests == taggedRequests_.end())
            continue;
        APIFolder folder("", tag);
        if (const auto description = tagDescriptions_.find(tag); description != tagDescriptions_.end())
            folder.docs = description->second.value_or("");
        // Moves the requests out of the working state, so items() can be called only once per
        // import.
        for (APIRequest& request : requests->second)
            folder.items.emplace_back(std::move(request));
        items.emplace_back(std::move(folder));
    }
    // Untagged requests follow the folders at the top level.
    for (APIRequest& request : untaggedRequests_)
        items.emplace_back(std::move(request));
    return items;
}

} // namespace

// The base class is initialized first, so the message is built from `version` before the last
// initializer moves it away.
ImportError::ImportError(Kind kind, std::string version)
    : std::runtime_error(
        kind == Kind::notOpenAPI ? "This isn’t an OpenAPI or Swagger file." : unsupportedMessage(version))
    , kind_(kind)
    , version_(std::move(version))
{
}

ImportError ImportError::unsupported(std::string version)
{
    return ImportError(Kind::unsupported, std::move(version));
}

ImportError ImportError::notOpenAPI()
{
    return ImportError(Kind::notOpenAPI, {});
}

Tree parse(std::string_view bytes)
{
    // The repair gives firstScalar the well-formed text it relies on.
    const std::string text = repairedUTF8(bytes);
    std::string_view rest = text;
    // Skips leading whitespace only to find the first significant character; the parsers get the
    // whole text. Anything that doesn't start with a brace, including an empty file, goes to the
    // YAML parser.
    while (!rest.empty()) {
        std::size_t length = 0;
        const char32_t scalar = firstScalar(rest, length);
        if (!text::isWhitespaceOrNewline(scalar))
            break;
        rest.remove_prefix(length);
    }
    if (rest.starts_with('{'))
        return Tree::parseJSON(text);
    return Tree::parseYAML(text);
}

bool isOpenAPI(const Tree& document)
{
    return document["openapi"] || document["swagger"];
}

APICollection importCollection(const Tree& document)
{
    if (!isOpenAPI(document))
        throw ImportError::notOpenAPI();
    // "3.1.0" passes and "1.2" is reported as unsupported. A version that can't be read as text
    // isn't rejected, and a document with both keys has to pass both checks.
    if (const std::optional<std::string> version = text(document["openapi"]); version && !version->starts_with('3'))
        throw ImportError::unsupported(*version);
    if (const std::optional<std::string> version = text(document["swagger"]); version && !version->starts_with('2'))
        throw ImportError::unsupported(*version);
    return Importer(document).run();
}

APICollection importCollection(std::string_view bytes)
{
    return importCollection(parse(bytes));
}

std::string serverURL(const Tree& server)
{
    std::string address = text(server["url"], "");
    // Each variable is replaced by its default, else its first enum value, else nothing:
    // "/{version}/api" with the default "v2" gives "/v2/api". Placeholders that aren't declared
    // stay in the address.
    for (const Tree::Pair& variable : members(server["variables"])) {
        std::optional<std::string> value = text(variable.value["default"]);
        if (!value) {
            const std::span<const Tree> choices = elements(variable.value["enum"]);
            value = choices.empty() ? std::nullopt : text(&choices.front());
        }
        address = text::replacingAll(address, "{" + variable.key + "}", value.value_or(""));
    }
    return address;
}

std::vector<std::string> serverURLs(const Tree* servers)
{
    std::vector<std::string> addresses;
    // A server without a URL still adds an empty entry, which keeps indexes in step with the
    // document's list.
    for (const Tree& server : elements(servers))
        addresses.push_back(serverURL(server));
    return addresses;
}

// Finds or appends the address and names it by position. With two entries listed, asking for the
// second gives "baseUrl2" with or without a trailing slash, and a new address becomes "baseUrl3".
std::string variableName(std::string_view server, std::vector<std::string>& serverList)
{
    std::string address = withoutTrailingSlash(server);
    auto found = std::find(serverList.begin(), serverList.end(), address);
    // insert returns a valid iterator to the new entry, whereas the old one may dangle once the
    // vector grows.
    if (found == serverList.end())
        found = serverList.insert(serverList.end(), std::move(address));
    const std::size_t position = static_cast<std::size_t>(found - serverList.begin()) + 1;
    return position == 1 ? "baseUrl" : "baseUrl" + std::to_string(position);
}

std::string requestName(const Tree& operation, std::string_view method, std::string_view path)
{
    std::string source = text(operation["summary"], "");
    if (source.empty())
        source = text(operation["operationId"], "");
    if (source.empty())
        source = text::uppercased(method) + " " + std::string(path);
    std::string_view firstLine = source;
    // Looks for the first line that isn't empty: "\n\nList pets\nMore" gives "List pets". A text
    // without a line feed is taken whole.
    for (std::string_view rest = source; !rest.empty();) {
        const std::size_t lineFeed = std::min(rest.find('\n'), rest.size());
        if (lineFeed > 0) {
            firstLine = rest.substr(0, lineFeed);
            break;
        }
        rest.remove_prefix(1);
    }
    // Trimmed after the cut, so that a cut between words leaves no space at the end.
    return std::string(text::trimWhitespace(prefixOfCharacters(std::string(firstLine), longestRequestName)));
}

std::vector<Variable> baseURLVariables(const std::vector<std::string>& serverList)
{
    std::vector<Variable> variables;
    // The numbering must match variableName, as requests refer to these names: index 0 is
    // "baseUrl", index 1 is "baseUrl2".
    for (std::size_t index = 0; index < serverList.size(); ++index)
        variables.emplace_back(index == 0 ? "baseUrl" : "baseUrl" + std::to_string(index + 1), serverList[index]);
    return variables;
}

APIEnvironment serverEnvironment(
    std::size_t index, std::string_view url, const std::vector<std::optional<std::string>>& descriptions)
{
    const std::string address = withoutTrailingSlash(url);
    std::string name;
    // The name falls back from the description to the host, then to a number counted from 1, so
    // index 1 gives "Server 2".
    if (index < descriptions.size() && descriptions[index]) {
        name = *descriptions[index];
    } else if (const std::optional<URLText::Components> parts = URLText::parse(address);
               parts && parts->host && !parts->host->empty()) {
        name = *parts->host;
    } else {
        name = "Server " + std::to_string(index + 1);
    }
    std::string id = FileNames::safe(name) + ".yml";
    // Sets only "baseUrl", the variable of the document's first server, so switching environments
    // redirects the requests that use it and leaves "baseUrl2" and later ones alone.
    return APIEnvironment(std::move(id), std::move(name), std::nullopt, { Variable("baseUrl", address) });
}

std::vector<APIEnvironment> serverEnvironments(
    const std::vector<std::string>& servers, const std::vector<std::optional<std::string>>& descriptions)
{
    std::vector<APIEnvironment> environments;
    for (std::size_t index = 0; index < servers.size(); ++index)
        environments.push_back(serverEnvironment(index, servers[index], descriptions));
    return environments;
}

} // namespace vellumbry::OpenAPI
