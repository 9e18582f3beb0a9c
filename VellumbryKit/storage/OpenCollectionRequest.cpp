/*
 * Converts one request file between its tree and an APIRequest. Reading settles the request's
 * kind, takes the block stored under that kind's key, and keeps the whole tree as the request's
 * source. Writing returns that source untouched while it still reads as the same request;
 * otherwise it rebuilds each top-level member against the source and merges the results into it.
 * The writing helpers decide what to keep by running readers on the source again, so a default for
 * a missing key has to be the same in reading and writing, or an edit elsewhere would add or lose
 * keys.
 */
#include "storage/OpenCollectionRequest.h"

#include "storage/OpenCollectionRequestBlocks.h"

#include <algorithm>
#include <cctype>

namespace vellumbry::OpenCollection {

namespace {

// The order decides the kind of a file without a type: with both an "http" and an "mcp" block it
// is http. The texts must equal the raw values of RequestKind, under which readRequest looks up
// the block. writeRequest also uses this list to remove old blocks.
constexpr std::array<std::string_view, 4> kindKeys { "http", "graphql", "websocket", "mcp" };

const KeySet& infoKeys()
{
    static const KeySet keys { "name", "type", "seq", "tags" };
    return keys;
}

// One set for the blocks of every kind. A key listed here that the current kind does not write,
// such as "body" in a websocket block, is dropped when the block is merged.
const KeySet& blockKeys()
{
    static const KeySet keys = mcpKeys().with({ "method", "url", "headers", "params", "body", "auth", "message" });
    return keys;
}

const KeySet& runtimeKeys()
{
    static const KeySet keys { "variables", "scripts", "assertions" };
    return keys;
}

const KeySet& settingsKeys()
{
    static const KeySet keys { "encodeUrl", "timeout", "followRedirects", "maxRedirects" };
    return keys;
}

std::string upperCased(std::string text)
{
    // The parameter is unsigned char because toupper is undefined for negative values other than
    // EOF, which a plain char above 127 can become.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// A type in "info" decides alone, even when it names no known kind or the matching block is
// missing. The blocks are tried only without one, and an empty text means that none was found.
std::string kindText(const Tree& tree)
{
    if (const std::optional<std::string> type = optionalScalarText(member(tree["info"], "type")))
        return *type;
    for (const std::string_view key : kindKeys) {
        if (tree[key])
            return std::string(key);
    }
    return {};
}

// The name shown for a request whose file gives none: "users/Get user.yml" becomes "Get user".
std::string defaultName(const std::string& id)
{
    const std::size_t slash = id.rfind('/');
    std::string name = slash == std::string::npos ? id : id.substr(slash + 1);
    // Removes each ".yml" found, not just the last: "a.yml.yml" becomes "a.yml" and then "a".
    for (std::size_t found = name.find(".yml"); found != std::string::npos; found = name.find(".yml", found))
        name.erase(found, 4);
    return name;
}

GraphQLBody readGraphQL(const Tree* body)
{
    const Tree* selected = selectedVariant(body, "body");
    return GraphQLBody { scalarText(member(selected, "query")), graphQLVariablesText(member(selected, "variables")) };
}

// The body member of a GraphQL block: kept as written (variants, variables as a mapping) while
// the query and variables read from it are unchanged.
std::optional<Tree> graphQLBody(const APIRequest& request, const Tree* sourceBlock)
{
    const Tree* sourceBody = member(sourceBlock, "body");
    if (sourceBody && readGraphQL(sourceBody) == request.graphql)
        return *sourceBody;
    // Reached when the query or the variables changed. If only the query did, variables written as
    // YAML structure still read as the request's text and stay structured instead of turning into
    // a JSON string.
    const Tree* sourceVariables = member(selectedVariant(sourceBody, "body"), "variables");
    std::optional<Tree> variables;
    if (sourceVariables && !sourceVariables->scalarText() && graphQLVariablesText(sourceVariables) == request.graphql.variables)
        variables = *sourceVariables;
    else if (!request.graphql.variables.empty())
        variables = Tree::string(request.graphql.variables);
    const Tree fresh = compacting({
        { "query", request.graphql.query.empty() ? std::nullopt : std::optional(Tree::string(request.graphql.query)) },
        { "variables", std::move(variables) },
    });
    // With neither query nor variables there is no body to write, and the caller leaves the key
    // out.
    return nonEmpty(fresh);
}

std::optional<Tree> messagesMember(const APIRequest& request, const Tree* sourceBlock)
{
    const Tree* sourceMessages = member(sourceBlock, "message");
    // A non-null block without messages is also compared: if reading nothing gives the request's
    // messages, no key is added. Without a file the block is nullptr, and the messages go straight
    // to writeMessages.
    if (sourceBlock && readMessages(sourceMessages) == request.messages)
        return sourceMessages ? std::optional(*sourceMessages) : std::nullopt;
    return writeMessages(request.messages);
}

std::optional<Tree> bodyMember(const APIRequest& request, const Tree* sourceBlock)
{
    const Tree* sourceBody = member(sourceBlock, "body");
    // Follows the same rule as messagesMember: the file's body, or its absence, stands while it
    // reads as the request's body.
    if (sourceBlock && readBody(sourceBody) == request.body)
        return sourceBody ? std::optional(*sourceBody) : std::nullopt;
    return writeBody(request.body);
}

// What an MCP block holding only `value` under `key` reads as; the transport is a member of its
// own, whatever else the block holds.
MCPSettings mcpAlone(std::string_view key, const Tree* value)
{
    Tree alone = Tree::object({});
    if (value)
        alone.setValue(*value, key);
    MCPSettings settings = readMCP(&alone);
    // Fixed to one value so that comparing two results tells only whether this key reads the same,
    // not whether its presence changed the transport.
    settings.transport = MCPTransport::http;
    return settings;
}

// One member of an MCP block: the file's own while it reads as the written one would (arguments
// given as a YAML mapping, say), nothing while the file lacks it and a missing one reads the same.
// The call is kept member by member, so that a new tool leaves the arguments as written.
std::optional<Tree> mcpMember(const Tree* sourceBlock, const std::string& key, std::optional<Tree> fresh)
{
    const Tree* current = member(sourceBlock, key);
    // An empty, missing or non-mapping call has no members to keep apart, so it is handled as a
    // whole further down.
    if (key == "call" && current && current->pairs() && !current->pairs()->empty()) {
        // Builds a reader for one key of the call. The value is wrapped in a call mapping again,
        // because readMCP interprets it only in that place.
        const auto inCall = [](std::string_view callKey) {
            return [callKey](const Tree* value) {
                Tree call = Tree::object({});
                if (value)
                    call.setValue(*value, callKey);
                return mcpAlone("call", &call);
            };
        };
        Pairs members;
        for (const std::string_view callKey : { "tool", "arguments" }) {
            // Both sides are compared as readings, not as trees. If the tool changes from a to b
            // while the file has arguments {x: 1}, "tool" is written anew and the arguments stay a
            // mapping.
            const Tree* written = fresh ? (*fresh)[callKey] : nullptr;
            members.emplace_back(callKey,
                managedMember(current, callKey, inCall(callKey)(written), inCall(callKey),
                    written ? std::optional(*written) : std::nullopt));
        }
        return mergedMember(compacting(std::move(members)), sourceBlock, key, KeySet { "tool", "arguments" });
    }
    const auto readAlone = [&](const Tree* value) { return mcpAlone(key, value); };
    // Has to be read before the last line moves the fresh value away.
    const MCPSettings written = readAlone(fresh ? &*fresh : nullptr);
    return managedMember(sourceBlock, key, written, readAlone, std::move(fresh));
}

// The transport of an MCP block. A file without one takes it from whether a command is there,
// and keeps lacking it while that gives the request's.
std::optional<Tree> mcpTransport(const MCPTransport transport, const Tree* sourceBlock, const Pairs& pairs)
{
    const Tree written = Tree::string(std::string(rawValue(transport)));
    if (!sourceBlock)
        return written;
    const Tree* current = member(sourceBlock, "transport");
    // A transport in the file is compared by its parsed value and replaced only when that differs
    // from the request's.
    if (current)
        return fromRawValue<MCPTransport>(scalarText(current)) == transport ? *current : written;
    // Looks at the pairs about to be written, so they must already hold the MCP members. A command
    // whose value is absent does not count.
    const bool hasCommand
        = std::any_of(pairs.begin(), pairs.end(), [](const auto& pair) { return pair.first == "command" && pair.second; });
    // With a command and no transport in the file, a stdio request adds nothing, while an http
    // request must write "http" or it would be read back as stdio.
    return (hasCommand ? MCPTransport::stdio : MCPTransport::http) == transport ? std::nullopt : std::optional(written);
}

// `sourceBlock` is what the file holds under the request's kind (see fileMapping).
Tree requestBlock(const APIRequest& request, const Tree* sourceBlock)
{
    const bool httpLike = request.kind == RequestKind::http || request.kind == RequestKind::graphql;
    const std::string method = upperCased(request.method);
    // The defaults must match those in readRequest. A GraphQL file without a method reads as POST,
    // so a POST request adds no "method" to it, while a GET request does.
    const auto readMethod = [&](const Tree* tree) {
        const std::optional<std::string> text = optionalScalarText(tree);
        return text ? upperCased(*text) : std::string(request.kind == RequestKind::graphql ? "POST" : "GET");
    };
    Pairs pairs;
    // Read for every kind, so kept for every kind; WebSocket and MCP blocks name no method of their own.
    pairs.emplace_back("method",
        managedMember(sourceBlock, "method", method, readMethod,
            httpLike ? std::optional(Tree::string(method))
                     : method != "GET" ? std::optional(Tree::string(request.method)) : std::nullopt));
    // Kept as an index because an iterator would be invalidated as the vector grows.
    const std::size_t transportPlace = pairs.size();  // first after the method, once the rest is known
    // An MCP request without a URL leaves the key out; the other kinds write even an empty one
    // when there is no file yet.
    const bool writeURL = request.kind != RequestKind::mcp || !request.url.empty();
    pairs.emplace_back("url",
        managedMember(sourceBlock, "url", request.url, scalarText,
            writeURL ? std::optional(Tree::string(request.url)) : std::nullopt));
    pairs.emplace_back("headers",
        managedMember(sourceBlock, "headers", request.headers, readKeyValues, writeKeyValues(request.headers)));
    // Params are read for every kind; writing them for every kind keeps them through a save.
    pairs.emplace_back(
        "params", managedMember(sourceBlock, "params", request.params, readParams, writeParams(request.params)));
    switch (request.kind) {
    case RequestKind::http:
        pairs.emplace_back("body", bodyMember(request, sourceBlock));
        break;
    case RequestKind::graphql:
        pairs.emplace_back("body", graphQLBody(request, sourceBlock));
        break;
    case RequestKind::websocket:
        pairs.emplace_back("message", messagesMember(request, sourceBlock));
        break;
    case RequestKind::mcp:
        for (auto& [key, value] : mcpPairs(request.mcp))
            pairs.emplace_back(key, mcpMember(sourceBlock, key, std::move(value)));
        break;
    }
    pairs.emplace_back("auth", keptAuth(request.auth, member(sourceBlock, "auth")));
    if (request.kind == RequestKind::mcp) {
        // Computed after the loop over the MCP members, since it depends on whether a command is
        // written. It is inserted near the front because merge places new keys by their order
        // here; an absent one is dropped by compacting.
        std::optional<Tree> transport = mcpTransport(request.mcp.transport, sourceBlock, pairs);
        pairs.emplace(pairs.begin() + static_cast<std::ptrdiff_t>(transportPlace), "transport", std::move(transport));
    }
    return compacting(std::move(pairs));
}

// Gives runtimeMember a reader to compare with. It must build the rows as readRequest does, or
// unchanged assertions would be rewritten.
std::vector<Assertion> readAssertions(const Tree* tree)
{
    std::vector<Assertion> rows;
    if (const Tree::Array* elements = sequence(tree)) {
        for (const Tree& element : *elements)
            rows.push_back(readAssertion(&element));
    }
    return rows;
}

std::optional<Tree> runtimeMember(const APIRequest& request, const Tree* source)
{
    std::optional<Tree> assertions;
    if (!request.assertions.empty()) {
        Tree::Array rows;
        for (const Assertion& assertion : request.assertions)
            rows.push_back(writeAssertion(assertion));
        assertions = Tree::array(std::move(rows));
    }
    // nullptr for a request without a file, and an empty mapping for a file without "runtime". In
    // the second case empty lists read the same as missing ones and add no keys.
    const Tree* runtime = fileMapping(source, "runtime");
    const Tree fresh = compacting({
        { "variables",
            managedMember(runtime, "variables", request.variables, readVariables, writeVariables(request.variables)) },
        { "scripts", managedMember(runtime, "scripts", request.scripts, readScripts, writeScripts(request.scripts)) },
        { "assertions",
            managedMember(runtime, "assertions", request.assertions, readAssertions, std::move(assertions)) },
    });
    return mergedMember(fresh, source, "runtime", runtimeKeys());
}

std::optional<Tree> settingsMember(const APIRequest& request, const Tree* source)
{
    const Tree* sourceSettings = member(source, "settings");
    // Settings are not written for the other kinds, so whatever the file holds there is passed
    // through.
    if (!isHTTPLike(request.kind))
        return sourceSettings ? std::optional(*sourceSettings) : std::nullopt;
    if (sourceSettings && readSettings(sourceSettings) == request.settings)
        return *sourceSettings;
    // Each key read on its own, as the settings reader reads it with the other keys missing.
    const auto reading = [](std::string_view key) {
        // The key is captured by value, because the returned reader outlives the parameter of the
        // outer lambda.
        return [key](const Tree* value) {
            Tree one = Tree::object({});
            if (value)
                one.setValue(*value, key);
            return readSettings(&one);
        };
    };
    const RequestSettings& settings = request.settings;
    // Without a file all four settings are written. In a file that holds only "timeout", an edit
    // of followRedirects adds that one key: the timeout stays as written, and the other two still
    // equal their defaults.
    const Tree* parent = fileMapping(source, "settings");
    const auto encodeURL = [&](const Tree* value) { return reading("encodeUrl")(value).encodeURL; };
    const auto timeout = [&](const Tree* value) { return reading("timeout")(value).timeout; };
    const auto followRedirects = [&](const Tree* value) { return reading("followRedirects")(value).followRedirects; };
    const auto maxRedirects = [&](const Tree* value) { return reading("maxRedirects")(value).maxRedirects; };
    const Tree fresh = compacting({
        { "encodeUrl",
            managedMember(parent, "encodeUrl", settings.encodeURL, encodeURL, Tree::boolean(settings.encodeURL)) },
        { "timeout", managedMember(parent, "timeout", settings.timeout, timeout, numberTree(settings.timeout)) },
        { "followRedirects",
            managedMember(parent, "followRedirects", settings.followRedirects, followRedirects,
                Tree::boolean(settings.followRedirects)) },
        { "maxRedirects",
            managedMember(parent, "maxRedirects", settings.maxRedirects, maxRedirects,
                Tree(static_cast<std::int64_t>(settings.maxRedirects))) },
    });
    return mergedMember(fresh, source, "settings", settingsKeys());
}

std::optional<Tree> infoMember(const APIRequest& request, const Tree* source)
{
    const Tree* info = fileMapping(source, "info");
    const std::string kind(rawValue(request.kind));
    // A file without "type" takes its kind from its first block, which stays while the kind does.
    const bool kindFromBlock = source && !member(info, "type") && kindText(*source) == kind;
    // A missing name reads as the one derived from the id, so "Get user.yml" gains no "name" while
    // the request is called "Get user". If the id changes and the name does not, the two differ
    // and the name is written out.
    const auto readName = [&](const Tree* tree) { return optionalScalarText(tree).value_or(defaultName(request.id)); };
    const Tree fresh = compacting({
        { "name", managedMember(info, "name", request.name, readName, Tree::string(request.name)) },
        { "type", kindFromBlock ? std::nullopt : keptOr(member(info, "type"), kind, scalarText, Tree::string(kind)) },
        { "seq",
            managedMember(info, "seq", request.seq, finiteNumber,
                request.seq ? std::optional(numberTree(*request.seq)) : std::nullopt) },
        { "tags",
            managedMember(info, "tags", request.tags, scalarTexts,
                request.tags.empty() ? std::nullopt : std::optional(stringSequence(request.tags))) },
    });
    // Other keys the user has in "info" survive, while emptied tags or a cleared seq disappear
    // because they are managed.
    return mergedMember(fresh, source, "info", infoKeys());
}

}  // namespace

std::string graphQLVariablesText(const Tree* variables)
{
    if (!variables)
        return {};
    if (std::optional<std::string> text = variables->scalarText())
        return *text;
    // Variables written as YAML structure are read as their JSON text rather than lost.
    if (variables->pairs() || variables->arrayValue())
        return indentedJSON(*variables);
    return {};
}

std::optional<APIRequest> readRequest(const Tree& tree, const std::string& id)
{
    // A type or block that maps to no known kind ends here, and the caller gets no request.
    const std::optional<RequestKind> kind = fromRawValue<RequestKind>(kindText(tree));
    if (!kind)
        return std::nullopt;
    // May be nullptr: a file with a type but no block still gives a request, with defaults for the
    // block's members.
    const Tree* block = tree[rawValue(*kind)];
    const Tree* info = tree["info"];

    APIRequest request;
    request.id = id;
    request.kind = *kind;
    request.name = optionalScalarText(member(info, "name")).value_or(defaultName(id));
    request.seq = finiteNumber(member(info, "seq"));
    const Tree* tags = member(info, "tags");
    request.tags = sequence(tags) ? scalarTexts(tags) : std::vector<std::string>();
    const std::optional<std::string> method = optionalScalarText(member(block, "method"));
    request.method = method ? upperCased(*method) : (*kind == RequestKind::graphql ? "POST" : "GET");
    request.url = scalarText(member(block, "url"));
    request.headers = readKeyValues(member(block, "headers"));
    request.params = readParams(member(block, "params"));
    request.auth = readAuth(member(block, "auth"));
    // Only the part belonging to the kind is read; the others keep their default values.
    switch (*kind) {
    case RequestKind::http:
        request.body = readBody(member(block, "body"));
        break;
    case RequestKind::graphql:
        request.graphql = readGraphQL(member(block, "body"));
        break;
    case RequestKind::websocket:
        request.messages = readMessages(member(block, "message"));
        break;
    case RequestKind::mcp:
        request.mcp = readMCP(block);
        break;
    }
    const Tree* runtime = tree["runtime"];
    request.variables = readVariables(member(runtime, "variables"));
    request.scripts = readScripts(member(runtime, "scripts"));
    if (const Tree::Array* assertions = sequence(member(runtime, "assertions"))) {
        for (const Tree& assertion : *assertions)
            request.assertions.push_back(readAssertion(&assertion));
    }
    request.settings = readSettings(tree["settings"]);
    request.docs = docsText(tree["docs"]);
    // The complete tree, unknown keys included, is what writeRequest later compares with and
    // merges into.
    request.source = tree;
    return request;
}

Tree writeRequest(const APIRequest& request)
{
    const Tree* source = request.source ? &*request.source : nullptr;
    // Reads with the request's own id, since a missing name depends on it. An unedited request
    // thus keeps its key order and extra keys exactly.
    if (source && readRequest(*source, request.id) == request)
        return *source;

    const std::string_view kindKey = rawValue(request.kind);
    const Tree fresh = compacting({
        { "info", infoMember(request, source) },
        { std::string(kindKey),
            mergedMember(requestBlock(request, fileMapping(source, kindKey)), source, kindKey, blockKeys()) },
        { "runtime", runtimeMember(request, source) },
        { "settings", settingsMember(request, source) },
        { "docs",
            managedMember(source, "docs", request.docs, docsText,
                request.docs.empty() ? std::nullopt : std::optional(Tree::string(request.docs))) },
    });
    // Top-level keys outside this set stay in place. The current kind's key is listed so that the
    // block is removed when nothing is left to write in it.
    Tree result = merge(fresh, source, KeySet { "info", "runtime", "settings", "docs", kindKey });
    // A request whose kind changed keeps no block of its old kind. While the kind stays, a block of
    // another kind is no part of the request but still the user's: it stays.
    if (source && kindText(*source) == kindKey)
        return result;
    // Changing http to graphql leaves the merge with both blocks, as "http" is not among the keys
    // managed above. Setting it to an absent value removes it. For a request without a source
    // there is nothing to remove.
    for (const std::string_view other : kindKeys) {
        if (other != kindKey)
            result.setValue(std::nullopt, other);
    }
    return result;
}

}  // namespace vellumbry::OpenCollection
