/*
 * Reads the text of .bru files into the request, folder and environment models. Each of the three
 * readers splits the source into named blocks, looks up the blocks it knows and passes their rows
 * to small converters for auth, body, variables, assertions and scripts. What the model has no
 * field for is kept beside it as a tree in the YAML format's form: on the variable, on the auth,
 * in the folder's actions or, for requests, in a whole source tree built last. Missing blocks
 * mostly mean defaults, not errors; only a request of an unknown type is refused. No mutable state
 * is shared between calls.
 */
#include "storage/Bru.h"

#include "model/Tree.h"
#include "storage/OpenCollection.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <regex>

namespace vellumbry::Bru {

namespace {

std::string upperCased(std::string text)
{
    // The lambda takes unsigned char because std::toupper is undefined for negative values, which
    // a plain char outside ASCII may have.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// Tells a missing key (nothing) from a key with an empty text, a difference that callers such as
// the name lookup in readRequest depend on.
std::optional<std::string> value(const Dictionary& dictionary, std::string_view key)
{
    const auto found = dictionary.find(key);
    if (found == dictionary.end())
        return std::nullopt;
    return found->second;
}

// The fallback stands in for a missing key only; a key that is present with an empty text gives
// that empty text.
std::string valueOr(const Dictionary& dictionary, std::string_view key, std::string fallback = {})
{
    return value(dictionary, key).value_or(std::move(fallback));
}

// A number that is the whole text; infinities and NaN count as no number.
std::optional<double> finiteNumber(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    const std::optional<double> number = readDouble(*text);
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    return number;
}

// Accepts a text only when the whole of it is a number that fits: "+5" gives 5, while "5.0", "5 "
// and a value too large for 64 bits give nothing.
std::optional<std::int64_t> wholeNumber(std::string_view text)
{
    // std::from_chars does not accept a leading plus, so it is taken off first.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return number;
}

// A missing block gives no rows, which lets callers loop without checking for it.
std::vector<Pair> rowsOf(std::string_view name, const std::vector<Block>& blocks)
{
    const Block* found = block(name, blocks);
    return found ? pairs(*found) : std::vector<Pair>();
}

std::vector<KeyValue> keyValues(const std::vector<Pair>& rows)
{
    std::vector<KeyValue> result;
    for (const Pair& row : rows)
        result.emplace_back(row.key, row.value, row.enabled, description(row.annotations));
    return result;
}

// A variable's type and description have no field in the model: the entry keeps them in the form
// the YAML format gives them, which the writer puts back while the variable is unchanged.
void keepForm(Variable& variable, const std::vector<Annotation>& annotations)
{
    const std::optional<std::string> type = dataType(annotations);
    const std::optional<std::string> text = description(annotations);
    // With neither a type nor a description the model holds the whole variable, so no raw form is
    // attached.
    if (!type && !text)
        return;
    Tree::Object entry;
    // The order in which the pairs are added is the order in which the entry holds them, so keep
    // the steps in sequence.
    if (variable.secret)
        entry.push_back(Tree::Pair { "secret", Tree::boolean(true) });
    entry.push_back(Tree::Pair { "name", Tree::string(variable.name) });
    // A typed value is nested: type "number" with the value 5 becomes value: { type: number, data:
    // "5" }. A secret has no value to nest, so its type stands directly in the entry.
    if (!variable.secret && type) {
        entry.push_back(Tree::Pair { "value",
            Tree::object(
                { Tree::Pair { "type", Tree::string(*type) }, Tree::Pair { "data", Tree::string(variable.value) } }) });
    } else if (!variable.secret) {
        entry.push_back(Tree::Pair { "value", Tree::string(variable.value) });
    } else if (type) {
        entry.push_back(Tree::Pair { "type", Tree::string(*type) });
    }
    if (text)
        entry.push_back(Tree::Pair { "description", Tree::string(*text) });
    if (!variable.enabled)
        entry.push_back(Tree::Pair { "disabled", Tree::boolean(true) });
    variable.raw = Tree::object(std::move(entry));
    // Name and value are remembered as they were when the entry was built; comparing them with the
    // current ones shows whether the entry still fits the variable.
    variable.rawName = variable.name;
    variable.rawValue = variable.value;
}

// Pre-request variables; a key written "@name" marks a variable of the request alone, a
// difference the model does not keep.
std::vector<Variable> variables(const std::vector<Pair>& rows)
{
    std::vector<Variable> result;
    for (const Pair& row : rows) {
        const bool local = !row.key.empty() && row.key.front() == '@';
        // "@token" becomes the variable "token". The reference is used only before the next
        // emplace_back, which may move the elements.
        Variable& variable = result.emplace_back(local ? row.key.substr(1) : row.key, row.value, row.enabled, false);
        keepForm(variable, row.annotations);
    }
    return result;
}

// Post-response variables set a variable from the response; the YAML format holds them as
// "set-variable" actions, the model not at all.
std::optional<Tree> afterResponseActions(const std::vector<Pair>& rows)
{
    // No rows give nothing instead of an empty list, because Unheld and sourceWith take the mere
    // presence of a tree to mean that there are actions to keep.
    if (rows.empty())
        return std::nullopt;
    Tree::Array actions;
    for (const Pair& row : rows) {
        // "@id" gives the name "id" with the scope "request"; a plain "id" keeps its name and gets
        // the scope "runtime".
        const bool local = !row.key.empty() && row.key.front() == '@';
        Tree::Object action {
            Tree::Pair { "type", Tree::string("set-variable") },
            Tree::Pair { "phase", Tree::string("after-response") },
            Tree::Pair { "selector",
                Tree::object({ Tree::Pair { "expression", Tree::string(row.value) },
                    Tree::Pair { "method", Tree::string("jsonq") } }) },
            Tree::Pair { "variable",
                Tree::object({ Tree::Pair { "name", Tree::string(local ? row.key.substr(1) : row.key) },
                    Tree::Pair { "scope", Tree::string(local ? "request" : "runtime") } }) },
        };
        if (const std::optional<std::string> text = description(row.annotations))
            action.push_back(Tree::Pair { "description", Tree::string(*text) });
        if (!row.enabled)
            action.push_back(Tree::Pair { "disabled", Tree::boolean(true) });
        actions.push_back(Tree::object(std::move(action)));
    }
    return Tree::array(std::move(actions));
}

Scripts scripts(const std::vector<Block>& blocks)
{
    Scripts result;
    result.beforeRequest = text(block("script:pre-request", blocks));
    result.afterResponse = text(block("script:post-response", blocks));
    result.tests = text(block("tests", blocks));
    return result;
}

// One tag per line, with empty lines skipped: "smoke\n\nslow" gives "smoke" and "slow". A missing
// value gives no tags.
std::vector<std::string> tags(const std::optional<std::string>& value)
{
    std::vector<std::string> result;
    if (!value)
        return result;
    std::string_view rest = *value;
    for (;;) {
        const std::size_t newline = rest.find('\n');
        // On the last line `newline` is npos, and substr then takes everything that is left.
        const std::string_view piece = rest.substr(0, newline);
        if (!piece.empty())
            result.emplace_back(piece);
        if (newline == std::string_view::npos)
            break;
        rest.remove_prefix(newline + 1);
    }
    return result;
}

// An "@contentType(…)" annotation at the end of a row's value, taken off the value.
std::optional<std::string> takeContentType(std::string& value)
{
    // Anchored at the end of the value, so the same words in the middle of a text stay part of it.
    // Being static, the expression is compiled once.
    static const std::regex annotation(R"(\s*@contentType\((.*?)\)\s*$)");
    std::smatch match;
    if (!std::regex_search(value, match, annotation))
        return std::nullopt;
    // The match is a copy, so both markers can be cut from it while `value` is still whole:
    // "@contentType(text/plain)" leaves "text/plain". Each occurrence of a marker goes, so a type
    // never keeps a closing parenthesis. Empty parentheses give an empty type, not a missing one.
    std::string type(trimmed(match.str(0)));
    for (const std::string_view marker : { std::string_view("@contentType("), std::string_view(")") }) {
        for (std::size_t found = type.find(marker); found != std::string::npos; found = type.find(marker, found))
            type.erase(found, marker.size());
    }
    // The match starts at the white space before the annotation, so "@file(a.txt)
    // @contentType(text/plain)" becomes exactly "@file(a.txt)", which fileReference can then
    // recognise.
    value.erase(static_cast<std::size_t>(match.position(0)));
    return type;
}

// The text inside "@file(…)", when that is the whole value.
std::optional<std::string> fileReference(std::string_view value)
{
    constexpr std::string_view prefix = "@file(";
    // At least seven characters are needed, six for the prefix and one for the closing
    // parenthesis, which keeps the length below from wrapping around. "@file(a|b)" has ten, so 10
    // - 6 - 1 = 3 characters remain: "a|b".
    if (value.size() < prefix.size() + 1 || value.substr(0, prefix.size()) != prefix || value.back() != ')')
        return std::nullopt;
    return std::string(value.substr(prefix.size(), value.size() - prefix.size() - 1));
}

// OAuth 2.0 in the form the YAML format gives it: the .bru rows with the defaults the .bru
// reader of that format gives missing ones, regrouped by flow.
std::optional<Tree> oauth2(const std::vector<Block>& blocks)
{
    const Dictionary rows = dictionary("auth:oauth2", blocks);
    // Unlike valueOr, this treats an empty row as missing, so a row left blank still gets its
    // default.
    const auto row = [&](std::string_view key, std::string fallback = {}) {
        const std::optional<std::string> found = value(rows, key);
        return found && !found->empty() ? *found : fallback;
    };
    const std::string grant = row("grant_type");
    // Only the written flow name is changed. The conditions further down test `grant`, so they
    // must go on comparing with "password", not with the longer name.
    const std::string flowName = grant == "password" ? "resource_owner_password_credentials" : grant;
    // An unknown or missing grant gives nothing; auth() then keeps the rows as they are instead of
    // forcing them into a flow.
    if (flowName != "client_credentials" && flowName != "resource_owner_password_credentials"
        && flowName != "authorization_code" && flowName != "implicit")
        return std::nullopt;
    const bool implicit = grant == "implicit";
    Tree flow = Tree::object(
        { Tree::Pair { "type", Tree::string("oauth2") }, Tree::Pair { "flow", Tree::string(flowName) } });
    // Empty texts are not written, so a key in the result has content, and a mapping filled
    // through this alone stays empty when its rows are missing.
    const auto put = [](Tree& mapping, std::string_view key, const std::string& text) {
        if (!text.empty())
            mapping.setValue(Tree::string(text), key);
    };
    const auto flag = [&](std::string_view key, bool fallback) {
        // Only the exact words "true" and "false" count; a missing row or other text gives the
        // fallback.
        const std::optional<std::string> found = value(rows, key);
        return found == "true" ? true : found == "false" ? false : fallback;
    };
    // Additional parameters: one block per request and place, its rows as name, value, placement.
    const auto parameters = [&](std::string_view request) -> std::optional<Tree> {
        Tree::Array list;
        // The block's word and the written placement differ: rows of
        // "auth:oauth2:additional_params:auth_req:queryparams" get the placement "query". The list
        // holds header parameters first, then query, then body.
        for (const auto& [place, placement] : { std::pair { "headers", "header" }, std::pair { "queryparams", "query" },
                 std::pair { "body", "body" } }) {
            const std::string name = "auth:oauth2:additional_params:" + std::string(request) + ":" + place;
            for (const Pair& parameter : rowsOf(name, blocks)) {
                if (parameter.key.empty())
                    continue;
                Tree entry = Tree::object({ Tree::Pair { "name", Tree::string(parameter.key) } });
                put(entry, "value", parameter.value);
                entry.setValue(Tree::string(placement), "placement");
                list.push_back(std::move(entry));
            }
        }
        return list.empty() ? std::nullopt : std::optional(Tree::array(std::move(list)));
    };

    if (grant == "authorization_code" || implicit)
        put(flow, "authorizationUrl", row("authorization_url"));
    // The implicit flow gets its token from the authorization step, so it has no token or refresh
    // address, and below no client secret either.
    if (!implicit) {
        put(flow, "accessTokenUrl", row("access_token_url"));
        put(flow, "refreshTokenUrl", row("refresh_token_url"));
    }
    if (grant == "authorization_code" || implicit)
        put(flow, "callbackUrl", row("callback_url"));
    Tree credentials = Tree::object({});
    put(credentials, "clientId", row("client_id"));
    if (!implicit) {
        put(credentials, "clientSecret", row("client_secret"));
        // The default "body" means the credentials of the other flows are never empty; for the
        // implicit flow they appear only when there is a client id.
        put(credentials, "placement", row("credentials_placement", "body"));
    }
    if (!credentials.pairs()->empty())
        flow.setValue(std::move(credentials), "credentials");
    if (grant == "password") {
        Tree owner = Tree::object({});
        put(owner, "username", row("username"));
        put(owner, "password", row("password"));
        if (!owner.pairs()->empty())
            flow.setValue(std::move(owner), "resourceOwner");
    }
    Tree additional = Tree::object({});
    if (grant == "authorization_code" || implicit) {
        if (std::optional<Tree> list = parameters("auth_req"))
            additional.setValue(std::move(*list), "authorizationRequest");
    }
    if (!implicit) {
        if (std::optional<Tree> list = parameters("access_token_req"))
            additional.setValue(std::move(*list), "accessTokenRequest");
        if (std::optional<Tree> list = parameters("refresh_token_req"))
            additional.setValue(std::move(*list), "refreshTokenRequest");
    }
    if (!additional.pairs()->empty())
        flow.setValue(std::move(additional), "additionalParameters");
    put(flow, "scope", row("scope"));
    if (grant == "authorization_code" || implicit)
        put(flow, "state", row("state"));
    if (grant == "authorization_code") {
        // An empty mapping stands for PKCE switched on, and "disabled: true" for switched off,
        // which is also the result when the row is missing.
        flow.setValue(
            flag("pkce", false) ? Tree::object({}) : Tree::object({ Tree::Pair { "disabled", Tree::boolean(true) } }),
            "pkce");
    }
    Tree token = Tree::object({ Tree::Pair { "id", Tree::string(row("credentials_id", "credentials")) } });
    const std::string placement = row("token_placement", "header");
    // "url" puts the token in a query parameter and "header" in a header. Another word adds no
    // placement at all, while the rest of the token configuration is still written.
    if (placement == "url")
        token.setValue(Tree::object({ Tree::Pair { "query", Tree::string(row("token_query_key", "access_token")) } }),
            "placement");
    else if (placement == "header")
        token.setValue(
            Tree::object({ Tree::Pair { "header", Tree::string(row("token_header_prefix")) } }), "placement");
    token.setValue(Tree::string(row("token_source", "access_token")), "source");
    flow.setValue(std::move(token), "tokenConfig");
    // Without rows a token is fetched automatically but not refreshed automatically; the implicit
    // flow gets no refresh setting.
    Tree settings = Tree::object({ Tree::Pair { "autoFetchToken", Tree::boolean(flag("auto_fetch_token", true)) } });
    if (!implicit)
        settings.setValue(Tree::boolean(flag("auto_refresh_token", false)), "autoRefreshToken");
    flow.setValue(std::move(settings), "settings");
    return flow;
}

// What a request file holds that the model has no field for, kept in the form the YAML format
// gives it.
struct Unheld {
    std::optional<Tree> actions;  // post-response variables
    // Holds one element per assertion, empty where there is no description, because describeRows
    // matches texts to rows by index.
    std::vector<std::optional<std::string>> assertionDescriptions;
    std::vector<std::optional<std::string>> bodyRowDescriptions;  // multipart fields or file variants

    static bool anyOf(const std::vector<std::optional<std::string>>& texts)
    {
        return std::any_of(texts.begin(), texts.end(), [](const auto& text) { return text.has_value(); });
    }

    // Names the kinds of content present. readRequest uses an empty result as the sign that no
    // source tree is needed, so a new member of this struct must be reported here too.
    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        if (actions)
            result.emplace_back("post-response variables");
        if (anyOf(assertionDescriptions))
            result.emplace_back("assertion descriptions");
        if (anyOf(bodyRowDescriptions))
            result.emplace_back("body row descriptions");
        return result;
    }
};

// A row's description goes before its "disabled", where the YAML format writes it.
void describe(Tree& row, const std::string& text)
{
    Tree::Object* pairs = row.pairs();
    if (!pairs)
        return;
    const auto disabled
        = std::find_if(pairs->begin(), pairs->end(), [](const Tree::Pair& pair) { return pair.key == "disabled"; });
    // Without a "disabled" pair the search ends at end(), and the description is appended.
    pairs->insert(disabled, Tree::Pair { "description", Tree::string(text) });
}

void describeRows(Tree* rows, const std::vector<std::optional<std::string>>& texts)
{
    // A null `rows`, or one that is not a list, makes the loop do nothing, so callers can pass a
    // lookup result directly.
    Tree::Array* list = rows ? rows->arrayValue() : nullptr;
    for (std::size_t index = 0; list && index < list->size() && index < texts.size(); ++index) {
        if (texts[index])
            describe((*list)[index], *texts[index]);
    }
}

// The request as its YAML file would hold it, with the unheld parts in their places.
Tree sourceWith(const APIRequest& request, const Unheld& unheld)
{
    Tree tree = OpenCollection::writeRequest(request);
    Tree::Object& top = *tree.pairs();
    const std::string_view kindKey = rawValue(request.kind);
    // The writer may leave "runtime" out when the model has nothing to put there; the actions need
    // it, so an empty one is added. Descriptions of assertions alone do not create it.
    if (!tree["runtime"] && unheld.actions) {
        // The new section goes directly after the block named for the request's kind, or to the
        // end when there is no such block.
        const auto block
            = std::find_if(top.begin(), top.end(), [&](const Tree::Pair& pair) { return pair.key == kindKey; });
        top.insert(block == top.end() ? top.end() : block + 1, Tree::Pair { "runtime", Tree::object({}) });
    }
    // Looked up only now, as the insertion above may have moved the pairs and would leave an
    // earlier pointer dangling.
    if (Tree* runtime = tree["runtime"]) {
        describeRows((*runtime)["assertions"], unheld.assertionDescriptions);
        if (unheld.actions)
            runtime->setValue(*unheld.actions, "actions");
    }
    if (Tree* block = tree[kindKey]) {
        if (Tree* body = (*block)["body"])
            describeRows((*body)["data"], unheld.bodyRowDescriptions);
    }
    return tree;
}

}  // namespace

// Chooses the auth by its mode word and reads the details from the block "auth:" plus that word. A
// missing mode counts as "none". A word without a case of its own is kept as a raw mapping under
// Mode::other, so its rows are not lost.
Auth auth(const std::optional<std::string>& mode, const std::vector<Block>& blocks)
{
    const std::string word = mode.value_or("none");
    const auto of = [&](std::string_view kind) { return dictionary("auth:" + std::string(kind), blocks); };
    if (word == "inherit")
        return Auth::inherit();
    if (word == "bearer")
        return Auth::bearer(valueOr(of("bearer"), "token"));
    if (word == "basic" || word == "digest") {
        const Dictionary rows = of(word);
        // Basic and digest have the same two fields, so both are built as basic, and the mode is
        // then set from the word.
        Auth result = Auth::basic(valueOr(rows, "username"), valueOr(rows, "password"));
        result.mode = word == "basic" ? Auth::Mode::basic : Auth::Mode::digest;
        return result;
    }
    if (word == "apikey") {
        const Dictionary rows = of("apikey");
        const std::string placement = valueOr(rows, "placement");
        return Auth::apikey(valueOr(rows, "key"), valueOr(rows, "value"),
            placement == "queryparams" || placement == "query" ? Auth::Placement::query : Auth::Placement::header);
    }
    if (word == "none")
        return Auth::none();
    if (word == "oauth2") {
        // Leaves the branch without returning when the grant is unknown, so the generic copy below
        // takes the rows under the type "oauth2".
        if (std::optional<Tree> flow = oauth2(blocks)) {
            Auth result = Auth::none();
            result.mode = Auth::Mode::other;
            result.raw = std::move(flow);
            return result;
        }
    }
    Tree::Object members { Tree::Pair { "type", Tree::string(word) } };
    for (const auto& [key, text] : of(word)) {
        // A row named "type" would give the block a second "type" key, which no YAML reader
        // takes back; the mode word holds that place.
        if (key != "type")
            members.push_back(Tree::Pair { key, Tree::string(text) });
    }
    Auth result = Auth::none();
    result.mode = Auth::Mode::other;
    result.raw = Tree::object(std::move(members));
    return result;
}

// Reads only the block that belongs to `mode`; body blocks of other modes in the same source are
// ignored. "none" and unknown words give a default Body.
Body body(std::string_view mode, const std::vector<Block>& blocks)
{
    Body result;
    if (mode == "json" || mode == "text" || mode == "xml" || mode == "sparql") {
        // The optional is dereferenced unchecked, so each word in the condition above must be a
        // raw value of Body::Mode; adding a word there that is not one would be undefined
        // behaviour.
        result.mode = *fromRawValue<Body::Mode>(mode);
        result.raw = text(block("body:" + std::string(mode), blocks));
    } else if (mode == "formUrlEncoded") {
        // The mode is spelled "formUrlEncoded" but its block "form-urlencoded", so the block name
        // cannot be derived from the mode as it is for the text modes.
        result.mode = Body::Mode::formURLEncoded;
        result.form = keyValues(rowsOf("body:form-urlencoded", blocks));
    } else if (mode == "multipartForm") {
        result.mode = Body::Mode::multipart;
        for (const Pair& row : rowsOf("body:multipart-form", blocks))
            result.multipart.push_back(multipartField(row));
    } else if (mode == "file") {
        result.mode = Body::Mode::file;
        for (const Pair& row : rowsOf("body:file", blocks)) {
            // Rows that are not an "@file(…)" are dropped. readRequest skips the same rows when it
            // collects descriptions, or these would land on the wrong variants.
            if (std::optional<FileVariant> variant = fileVariant(row))
                result.files.push_back(std::move(*variant));
        }
    }
    return result;
}

WSMessage message(const Block& block)
{
    Dictionary first;
    for (const Pair& row : pairs(block))
        first.emplace(row.key, row.value);  // the first row of a key wins, disabled ones too
    // A missing or unknown type makes the message a text message, and only the exact word "true"
    // selects it.
    const std::string kind = valueOr(first, "type", "text");
    const std::optional<std::string> selected = value(first, "selected");
    return WSMessage(valueOr(first, "name"), fromRawValue<WSMessage::Kind>(kind).value_or(WSMessage::Kind::text),
        valueOr(first, "content"), selected == "true");
}

// Splits the value at its first space into operator and operand: "contains a b" gives "contains"
// and "a b". A lone word such as "isNull" is an operator without an operand, and an empty value
// becomes "eq" with an empty operand.
Assertion assertion(const Pair& row)
{
    std::string_view rest = row.value;
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);  // empty pieces before the first space are dropped
    if (rest.empty())
        return Assertion(row.key, "eq", {}, row.enabled);
    const std::size_t space = rest.find(' ');
    if (space == std::string_view::npos)
        return Assertion(row.key, std::string(rest), {}, row.enabled);
    return Assertion(row.key, std::string(rest.substr(0, space)), std::string(rest.substr(space + 1)), row.enabled);
}

MultipartField multipartField(const Pair& row)
{
    std::string value = row.value;
    MultipartField field;
    field.name = row.key;
    field.enabled = row.enabled;
    // Must come before the file test, because fileReference wants the closing parenthesis of
    // "@file(…)" at the very end.
    field.contentType = takeContentType(value);
    if (const std::optional<std::string> files = fileReference(value)) {
        field.isFile = true;
        // One field may name several files, separated by bars: "@file(a.txt|b.txt)" gives two.
        // Empty pieces are skipped, so "@file()" is a file field without files.
        std::string_view rest = *files;
        for (;;) {
            const std::size_t bar = rest.find('|');
            if (const std::string_view piece = rest.substr(0, bar); !piece.empty())
                field.files.emplace_back(piece);
            if (bar == std::string_view::npos)
                break;
            rest.remove_prefix(bar + 1);
        }
        return field;
    }
    field.value = std::move(value);
    return field;
}

// Takes the whole text inside "@file(…)" as one path; bars do not separate files here as they do
// in a multipart field. A missing content type becomes an empty text.
std::optional<FileVariant> fileVariant(const Pair& row)
{
    std::string value = row.value;
    const std::string contentType = takeContentType(value).value_or(std::string());
    const std::optional<std::string> path = fileReference(value);
    if (!path)
        return std::nullopt;
    return FileVariant(*path, contentType, row.enabled);
}

// Returns nothing when the type is not one of the three known ones, and then leaves `unused`
// untouched. Otherwise `unused`, if given, is replaced by the names of what the model could not
// hold, which may be an empty list.
std::optional<APIRequest> readRequest(std::string_view source, const std::string& id, std::vector<std::string>* unused)
{
    const std::vector<Block> blocks = Bru::blocks(source);
    const Dictionary meta = dictionary("meta", blocks);
    const std::string type = valueOr(meta, "type", "http");
    RequestKind kind;
    if (type == "http")
        kind = RequestKind::http;
    else if (type == "graphql")
        kind = RequestKind::graphql;
    else if (type == "ws")
        kind = RequestKind::websocket;
    else
        return std::nullopt;

    APIRequest request;
    request.id = id;
    request.kind = kind;
    // For "users/get.bru" the slash is at 5, so the name starts at 6: "get.bru". Without a slash
    // rfind gives npos, and adding 1 wraps to 0, which takes the whole id.
    const std::string fileName = id.substr(id.rfind('/') + 1);
    const std::size_t dot = fileName.rfind('.');
    // The file name without its extension stands in only when the name row is missing; an empty
    // row is kept as an empty name.
    request.name = value(meta, "name").value_or(dot == std::string::npos ? fileName : fileName.substr(0, dot));
    request.seq = finiteNumber(value(meta, "seq"));
    request.tags = tags(value(meta, "tags"));

    // Stays empty when there is no request line; the lookups of address, auth and body mode below
    // then give their defaults.
    Dictionary line;
    if (kind == RequestKind::websocket) {
        line = dictionary("ws", blocks);
        request.method = "GET";
    } else {
        // The first block in source order whose name marks a request line decides; later ones are
        // not looked at.
        const auto lineBlock = std::find_if(blocks.begin(), blocks.end(), [](const Block& b) {
            return std::find(requestLineBlockNames.begin(), requestLineBlockNames.end(), b.name)
                != requestLineBlockNames.end();
        });
        if (lineBlock == blocks.end()) {
            request.method = kind == RequestKind::graphql ? "POST" : "GET";
        } else {
            line = dictionary(&*lineBlock);
            // Usually the block's name is itself the method, so "post" gives "POST". A block named
            // "http" instead carries the method in a row, with GET as the default.
            request.method = upperCased(lineBlock->name == "http" ? valueOr(line, "method", "GET") : lineBlock->name);
        }
    }
    request.url = valueOr(line, "url");

    // Goes through the blocks in source order, so query and path parameters keep their relative
    // order. Parameters of several blocks add up, whereas a later "headers" block replaces an
    // earlier one.
    for (const Block& each : blocks) {
        if (each.name == "params:query" || each.name == "query" || each.name == "params:path") {
            const Param::Kind paramKind = each.name == "params:path" ? Param::Kind::path : Param::Kind::query;
            for (const Pair& row : pairs(each))
                request.params.emplace_back(row.key, row.value, paramKind, row.enabled, description(row.annotations));
        } else if (each.name == "headers") {
            request.headers = keyValues(pairs(each));
        }
    }
    request.auth = auth(value(line, "auth"), blocks);

    switch (kind) {
    case RequestKind::graphql:
        request.graphql = GraphQLBody { text(block("body:graphql", blocks)), text(block("body:graphql:vars", blocks)) };
        break;
    case RequestKind::websocket:
        // Each "body:ws" block is one message, so the blocks are walked here, where block() would
        // give just a single one.
        for (const Block& each : blocks) {
            if (each.name == "body:ws")
                request.messages.push_back(message(each));
        }
        break;
    default:
        request.body = body(valueOr(line, "body", "none"), blocks);
        break;
    }
    request.variables = variables(rowsOf("vars:pre-request", blocks));
    request.scripts = scripts(blocks);
    Unheld unheld;
    for (const Pair& row : rowsOf("assert", blocks)) {
        request.assertions.push_back(assertion(row));
        // Added together with the assertion, also when empty, to keep both lists in step.
        unheld.assertionDescriptions.push_back(description(row.annotations));
    }
    unheld.actions = afterResponseActions(rowsOf("vars:post-response", blocks));
    if (request.body.mode == Body::Mode::multipart) {
        for (const Pair& row : rowsOf("body:multipart-form", blocks))
            unheld.bodyRowDescriptions.push_back(description(row.annotations));
    } else if (request.body.mode == Body::Mode::file) {
        for (const Pair& row : rowsOf("body:file", blocks)) {
            // The same test that body() applies, so that index i here means the i-th variant kept,
            // not the i-th row.
            if (fileVariant(row))
                unheld.bodyRowDescriptions.push_back(description(row.annotations));
        }
    }

    const Dictionary settings = dictionary("settings", blocks);
    // A missing row keeps the model's default; a row with text other than "true" switches the
    // setting off.
    if (const std::optional<std::string> encode = value(settings, "encodeUrl"))
        request.settings.encodeURL = *encode == "true";
    if (const std::optional<double> timeout = finiteNumber(value(settings, "timeout")))
        request.settings.timeout = *timeout;
    if (const std::optional<std::string> follow = value(settings, "followRedirects"))
        request.settings.followRedirects = *follow == "true";
    if (const std::optional<std::string> maxRedirects = value(settings, "maxRedirects")) {
        // Text that is not a whole number leaves the default in place.
        if (const std::optional<std::int64_t> number = wholeNumber(*maxRedirects))
            request.settings.maxRedirects = *number;
    }
    request.docs = text(block("docs", blocks));
    std::vector<std::string> names = unheld.names();
    // Comes after the last field is set, because the tree is written from the request as it stands
    // here; a field filled in later would be missing from it.
    if (!names.empty())
        request.source = sourceWith(request, unheld);
    if (unused)
        *unused = std::move(names);
    return request;
}

// Builds the defaults of a folder with the same converters as readRequest. Post-response variables
// have a field of their own here, so no source tree is needed.
FolderFile readFolder(std::string_view source)
{
    const std::vector<Block> blocks = Bru::blocks(source);
    const Dictionary meta = dictionary("meta", blocks);
    FolderFile folder;
    folder.name = value(meta, "name");
    folder.seq = finiteNumber(value(meta, "seq"));
    folder.defaults.headers = keyValues(rowsOf("headers", blocks));

    std::optional<std::string> mode;
    if (const Block* authBlock = block("auth", blocks))
        mode = value(dictionary(authBlock), "mode");
    // Without a stated mode the first "auth:…" block names it: "auth:bearer" without its first
    // five characters is "bearer". With no such block either, auth() falls back to none.
    if (!mode) {
        const auto named = std::find_if(
            blocks.begin(), blocks.end(), [](const Block& b) { return b.name.rfind("auth:", 0) == 0; });
        if (named != blocks.end())
            mode = named->name.substr(5);
    }
    folder.defaults.auth = auth(mode, blocks);
    folder.defaults.variables = variables(rowsOf("vars:pre-request", blocks));
    folder.defaults.scripts = scripts(blocks);
    folder.docs = text(block("docs", blocks));
    folder.actions = afterResponseActions(rowsOf("vars:post-response", blocks));
    return folder;
}

// Plain variables come first, then the secrets, each in source order. The environment's name is
// taken from `fileName`, not from the text.
APIEnvironment readEnvironment(std::string_view source, const std::string& fileName)
{
    const std::vector<Block> blocks = Bru::blocks(source);
    std::vector<Variable> all;
    for (const Pair& row : rowsOf("vars", blocks))
        keepForm(all.emplace_back(row.key, row.value, row.enabled, false), row.annotations);
    if (const Block* secrets = block("vars:secret", blocks)) {
        for (ListItem& item : listItems(*secrets)) {
            // A leading "~" marks a disabled secret and is not part of its name: "~token" becomes
            // the disabled variable "token". The list holds names alone, so the value stays empty.
            const bool disabled = item.text.front() == '~';
            if (disabled)
                item.text.erase(0, 1);
            keepForm(all.emplace_back(std::move(item.text), std::string(), !disabled, true), item.annotations);
        }
    }
    const std::string color = text(block("color", blocks));
    const std::size_t dot = fileName.rfind('.');
    const std::string name = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    // "prod.bru" gives the name "prod" and, as first argument, "prod.yml", the name with the YAML
    // extension. An empty colour block counts as no colour.
    return APIEnvironment(name + ".yml", name, color.empty() ? std::nullopt : std::optional(color), std::move(all));
}

}  // namespace vellumbry::Bru
