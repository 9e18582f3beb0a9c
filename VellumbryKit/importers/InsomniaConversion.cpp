/*
 * Turns Insomnia nodes into the app's requests, folder defaults, variables, bodies and WebSocket
 * messages. A request is built from its name, method and URL first, and the body and parameters
 * are then worked into that object, so those steps depend on the URL, method and kind already
 * being set. The row readers serve headers, query parameters, path parameters and form fields
 * alike. The tally is passed along to collect counts and names for the notes, while unusable
 * elements come back as nothing and are left out by the loops that called for them.
 */
#include "importers/InsomniaConversion.h"

#include "building/TextRules.h"
#include "building/URLText.h"
#include "importers/InsomniaAuth.h"
#include "importers/InsomniaReading.h"
#include "importers/InsomniaTags.h"

#include <map>
#include <utility>

namespace vellumbry::Insomnia {

using namespace reading;

namespace {

// Reads a value and converts its templates in one step; a value without text gives the empty
// string, so callers need no check of their own.
std::string converted(const Tree* value, Tally& tally)
{
    return convertTemplates(text(value, ""), tally);
}

// The rows of "parameters" as query parameters, and of "pathParameters" as the values of the
// URL's :name segments.
void applyParameters(const Tree& node, APIRequest& request, Tally& tally)
{
    // The list starts from what the URL already carries and the rows are appended behind it, so
    // rebuilding the query from this list doesn't lose parameters typed into the URL.
    std::vector<Param> params = URLText::params(request.url, {});
    for (KeyValue& row : rows(member(node, "parameters"), tally)) {
        params.emplace_back(
            std::move(row.name), std::move(row.value), Param::Kind::query, row.enabled, std::move(row.description));
    }
    // The query is rewritten before the path values join the list, so the rows read below are not
    // part of what is handed over here.
    request.url = URLText::replacingQuery(request.url, params);

    // With try_emplace the first row of a name wins and later duplicates are ignored.
    std::map<std::string, std::string> pathValues;
    for (KeyValue& row : rows(member(node, "pathParameters"), tally))
        pathValues.try_emplace(std::move(row.name), std::move(row.value));
    // The names found in the URL decide which path parameters exist. For a URL with :id and rows
    // for "id" and "old", "id" gets its value and "old" is dropped; a name without a row gets an
    // empty value.
    for (std::string& name : URLText::pathParams(request.url)) {
        const auto found = pathValues.find(name);
        std::string value = found == pathValues.end() ? std::string() : found->second;
        params.emplace_back(std::move(name), std::move(value), Param::Kind::path, true);
    }
    request.params = std::move(params);
}

// Runs after the request has its method, which request() has already put in upper case, so
// comparing with "GET" is enough.
void applyGraphQL(const std::optional<std::string>& content, APIRequest& request, Tally& tally)
{
    request.kind = RequestKind::graphql;
    // GET is also what a node without a method gets, so both cases become POST; any other method
    // stays as it is.
    if (request.method == "GET")
        request.method = "POST";
    if (!content)
        return;
    // The whole text is the starting value, so it remains the query both when parsing fails and
    // when the JSON has no "query" text.
    std::string query = *content;
    std::string variables;
    try {
        const Tree parsed = Tree::parseJSON(*content);
        if (const std::optional<std::string> text = reading::text(member(parsed, "query")))
            query = *text;
        if (const Tree* value = member(parsed, "variables"); value && !value->isNull())
            value->writeJSON(variables, 0, false);
    } catch (const ParseError&) {
        // Not JSON: the whole text is the query.
    }
    // Templates are converted after parsing because the raw JSON escapes quotes: {{ _["id"] }}
    // would still have backslashes inside its brackets there, and variablePath would refuse it.
    request.graphql.query = convertTemplates(query, tally);
    // An empty variables object is stored as no text at all, the same as missing or null
    // variables.
    request.graphql.variables = variables == "{}" ? std::string() : convertTemplates(variables, tally);
}

} // namespace

std::optional<KeyValue> row(const Tree& node, Tally& tally)
{
    if (!isObject(&node))
        return std::nullopt;
    const std::string name = text(member(node, "name"), "");
    // The test is on the name as written, before conversion; a row whose value is empty is still
    // kept.
    if (name.empty())
        return std::nullopt;
    std::optional<std::string> description = text(member(node, "description"));
    // An empty description is turned into a missing one, so the two cases look the same
    // afterwards.
    if (description && description->empty())
        description.reset();
    return KeyValue(convertTemplates(name, tally), converted(member(node, "value"), tally),
        !readsTrue(member(node, "disabled")), std::move(description));
}

std::vector<KeyValue> rows(const Tree* list, Tally& tally)
{
    std::vector<KeyValue> result;
    for (const Tree& element : elements(list)) {
        if (std::optional<KeyValue> converted = row(element, tally))
            result.push_back(std::move(*converted));
    }
    return result;
}

// Differs from row() in that an empty name is accepted; a field is dropped when it has no name
// text at all.
std::optional<MultipartField> multipartField(const Tree& node, Tally& tally)
{
    if (!isObject(&node))
        return std::nullopt;
    std::optional<std::string> name = text(member(node, "name"));
    if (!name)
        return std::nullopt;
    const bool enabled = !readsTrue(member(node, "disabled"));
    // A file field takes its path from "fileName" and ignores "value". Without a path it stays a
    // file field with an empty list instead of turning into a text field.
    if (text(member(node, "type")) == "file") {
        std::vector<std::string> files;
        if (std::string path = text(member(node, "fileName"), ""); !path.empty())
            files.push_back(std::move(path));
        return MultipartField(std::move(*name), "", std::move(files), true, std::nullopt, enabled);
    }
    return MultipartField(std::move(*name), converted(member(node, "value"), tally), {}, false, std::nullopt, enabled);
}

// The mime type is tested before the content. GraphQL, JSON and XML are recognised by a part of
// the type, the two form types by the whole of it, and what is left becomes a file or text body.
void applyBody(const Tree* body, APIRequest& request, Tally& tally)
{
    if (!body)
        return;
    const std::string type = text::lowercased(text(member(body, "mimeType"), ""));
    const std::optional<std::string> content = text(member(body, "text"));
    if (type.find("graphql") != std::string::npos) {
        applyGraphQL(content, request, tally);
        return;
    }
    if (type == "application/x-www-form-urlencoded") {
        request.body.mode = Body::Mode::formURLEncoded;
        request.body.form = rows(member(body, "params"), tally);
        return;
    }
    if (type == "multipart/form-data") {
        request.body.mode = Body::Mode::multipart;
        for (const Tree& element : elements(member(body, "params"))) {
            if (std::optional<MultipartField> field = multipartField(element, tally))
                request.body.multipart.push_back(std::move(*field));
        }
        return;
    }
    // A file body needs the text to be missing; even an empty "text" member counts as content and
    // leads on to the text case.
    if (std::string fileName = text(member(body, "fileName"), ""); !fileName.empty() && !content) {
        request.body.mode = Body::Mode::file;
        request.body.files = { FileVariant(std::move(fileName), type, true) };
        return;
    }
    // An empty text with a mime type still gives an empty body of that mode; without a mime type
    // the request's body is left untouched.
    if (!content || (content->empty() && type.empty()))
        return;
    request.body = Body();
    request.body.raw = convertTemplates(*content, tally);
    // "application/vnd.api+json" gives json, "image/svg+xml" gives xml and "text/plain" gives
    // text; json is tested first, so it wins when a type holds both words.
    request.body.mode = type.find("json") != std::string::npos ? Body::Mode::json
        : type.find("xml") != std::string::npos                ? Body::Mode::xml
                                                               : Body::Mode::text;
}

APIRequest request(const Tree& node, RequestKind kind, const std::optional<std::string>& preRequest,
    const std::optional<std::string>& afterResponse, std::optional<bool> encodeURL,
    const std::optional<std::string>& followRedirects, Tally& tally)
{
    const bool webSocket = kind == RequestKind::websocket;
    std::string name = text(member(node, "name"), "Untitled");
    std::string method = webSocket ? "GET" : text::uppercased(text(member(node, "method"), "GET"));
    // Every kind but websocket starts as http here; applyBody may switch it to graphql afterwards.
    APIRequest result("", std::move(name), webSocket ? RequestKind::websocket : RequestKind::http, std::move(method),
        converted(member(node, "url"), tally));
    result.headers = rows(member(node, "headers"), tally);
    // The name has been moved into the result by now, so the owner in auth notes must be read from
    // there.
    result.auth = auth(member(node, "authentication"), result.name, tally).value_or(Auth::inherit());
    std::optional<std::string> docs = text(member(node, "description"));
    // The nested description is used when the outer one is missing; an outer one that is present
    // but empty stays empty.
    if (!docs)
        docs = text(member(member(node, "meta"), "description"));
    result.docs = docs.value_or("");
    if (!webSocket)
        applyBody(member(node, "body"), result, tally);
    // Needs the converted URL in place, since it reads the query and the path names from it and
    // writes the new query back.
    applyParameters(node, result, tally);
    result.scripts = scripts(preRequest, afterResponse, tally);
    if (encodeURL)
        result.settings.encodeURL = *encodeURL;
    // An absent setting compares unequal to "off", so redirects are followed unless the text is
    // exactly that.
    result.settings.followRedirects = followRedirects != "off";
    return result;
}

RequestDefaults folderDefaults(const Tree& node, const std::optional<std::string>& preRequest,
    const std::optional<std::string>& afterResponse, Tally& tally)
{
    const std::string name = text(member(node, "name"), "Folder");
    RequestDefaults defaults;
    defaults.headers = rows(member(node, "headers"), tally);
    defaults.auth = auth(member(node, "authentication"), name, tally).value_or(Auth::none());
    defaults.variables = variables(member(node, "environment"), member(node, "kvPairData"), tally);
    defaults.scripts = scripts(preRequest, afterResponse, tally);
    return defaults;
}

std::optional<Variable> pairVariable(const Tree& node, Tally& tally)
{
    if (!isObject(&node))
        return std::nullopt;
    std::string name = text(member(node, "name"), "");
    if (name.empty())
        return std::nullopt;
    // A missing flag leaves the variable enabled; it has to read false to switch it off.
    const bool enabled = !readsFalse(member(node, "enabled"));
    if (text(member(node, "type")) == "secret") {
        // The name is copied into the tally before the next line moves it into the variable.
        tally.vaultSecretNames.push_back(name);
        return Variable(std::move(name), "", enabled, true);
    }
    return Variable(std::move(name), converted(member(node, "value"), tally), enabled, false);
}

// Walks depth first, carrying the dotted name down as the prefix. {"a":{"b":1,"c":[1,2]},"d":null}
// gives a.b with 1, a.c with [1,2] and d with an empty value. An object adds no variable of its
// own, so an empty one leaves no trace.
void flattenVariables(const Tree& node, const std::string& prefix, std::vector<Variable>& into, Tally& tally)
{
    const Tree::Object* pairs = node.pairs();
    if (!pairs)
        return;
    for (const Tree::Pair& pair : *pairs) {
        std::string name = prefix.empty() ? pair.key : prefix + "." + pair.key;
        switch (pair.value.kind()) {
        case Tree::Kind::boolean:
        case Tree::Kind::number:
        case Tree::Kind::string:
            into.emplace_back(std::move(name), convertTemplates(*pair.value.scalarText(), tally));
            break;
        case Tree::Kind::array: {
            std::string json;
            pair.value.writeJSON(json, 0, true);
            into.emplace_back(std::move(name), std::move(json));
            break;
        }
        case Tree::Kind::object:
            flattenVariables(pair.value, name, into, tally);
            break;
        case Tree::Kind::null:
            into.emplace_back(std::move(name), "");
            break;
        }
    }
}

std::vector<Variable> variables(const Tree* data, const Tree* kvPairData, Tally& tally)
{
    std::vector<Variable> result;
    // A non-empty pair list decides alone: even if none of its elements yields a variable, `data`
    // is not consulted.
    if (const std::span<const Tree> pairs = elements(kvPairData); !pairs.empty()) {
        for (const Tree& element : pairs) {
            if (std::optional<Variable> variable = pairVariable(element, tally))
                result.push_back(std::move(*variable));
        }
        return result;
    }
    if (data)
        flattenVariables(*data, "", result, tally);
    return result;
}

std::optional<WSMessage> wsMessage(const Tree& node, Tally& tally)
{
    if (!isObject(&node))
        return std::nullopt;
    const std::string value = text(member(node, "value"), "");
    if (value.empty())
        return std::nullopt;
    const WSMessage::Kind kind = text::lowercased(text(member(node, "mode"), "")).find("json") != std::string::npos
        ? WSMessage::Kind::json
        : WSMessage::Kind::text;
    // The message is returned as selected; webSocketRequest resets that flag when it gathers
    // several.
    return WSMessage(text(member(node, "name"), ""), kind, convertTemplates(value, tally), true);
}

} // namespace vellumbry::Insomnia
