/*
 * Converts between the parsed Tree of a request item and the model's parameters, assertions,
 * bodies, WebSocket messages, MCP block and settings, with a read function and a matching write
 * function for each kind of block. The readers are lenient: an unexpected type or shape falls back
 * to a default instead of reporting an error. The writers build rows through compacting and hand
 * it nullopt for a value that is to be left out. The only state kept between calls is the constant
 * key set of the MCP block. A key or type name changed in a reader has to change in its writer
 * too, or a saved request no longer reads back the same.
 */
#include "storage/OpenCollectionRequestBlocks.h"

#include <algorithm>

namespace vellumbry::OpenCollection {

namespace {

// The model stores enabled while the tree stores disabled, so the sense is inverted here. An
// enabled row yields nothing and a disabled one yields true; false is never produced.
std::optional<Tree> disabledFlag(bool enabled)
{
    return enabled ? std::nullopt : std::optional(Tree::boolean(true));
}

// For optional text. The readers fill these fields with plain strings, so empty text and an absent
// key are not told apart on writing.
std::optional<Tree> nonEmptyString(const std::string& text)
{
    return text.empty() ? std::nullopt : std::optional(Tree::string(text));
}

// Empty text counts as blank too, because the search then also ends at npos.
bool isBlank(std::string_view text)
{
    return text.find_first_not_of(" \t\n\r\v\f") == std::string_view::npos;
}

// No rows give an empty sequence, not nothing. A caller that wants the key gone must test for that
// first, as writeParams does; writeBody does not, so a form body without rows keeps its type and
// an empty data list.
template <typename Row, typename Write> Tree sequenceOf(const std::vector<Row>& rows, Write write)
{
    Tree::Array elements;
    elements.reserve(rows.size());
    for (const Row& row : rows)
        elements.push_back(write(row));
    return Tree::array(std::move(elements));
}

}  // namespace

// Params.

Param readParam(const Tree* tree)
{
    // Only the exact text "path" selects a path parameter; a missing or different type reads as a
    // query parameter.
    const Param::Kind kind = scalarText(member(tree, "type")) == "path" ? Param::Kind::path : Param::Kind::query;
    return Param(scalarText(member(tree, "name")), scalarText(member(tree, "value")), kind, isEnabled(tree),
        descriptionText(member(tree, "description")));
}

// Accepts two shapes: a sequence of rows that carry their own type, or a mapping with the rows
// grouped under "query" and "path". writeParams produces only the sequence, so a grouped block
// changes shape once it is written.
std::vector<Param> readParams(const Tree* tree)
{
    std::vector<Param> params;
    if (!tree)
        return params;
    if (const Tree::Array* elements = tree->arrayValue()) {
        for (const Tree& element : *elements)
            params.push_back(readParam(&element));
        return params;
    }
    // The group a row sits in decides its kind. Query rows come before path rows in the result,
    // whatever their order in the source.
    for (const auto& [key, kind] : { std::pair { "query", Param::Kind::query }, std::pair { "path", Param::Kind::path } }) {
        for (const KeyValue& row : readKeyValues(member(tree, key)))
            params.emplace_back(row.name, row.value, kind, row.enabled);
    }
    return params;
}

// Name and value are written even when empty, while an empty list of parameters gives no block. A
// disabled path parameter "id" with value "7", for example, becomes name, value, type "path" and
// disabled true.
std::optional<Tree> writeParams(const std::vector<Param>& params)
{
    if (params.empty())
        return std::nullopt;
    return sequenceOf(params, [](const Param& param) {
        return compacting({
            { "name", Tree::string(param.name) },
            { "value", Tree::string(param.value) },
            { "type", Tree::string(param.kind == Param::Kind::path ? "path" : "query") },
            { "description", param.description ? std::optional(Tree::string(*param.description)) : std::nullopt },
            { "disabled", disabledFlag(param.enabled) },
        });
    });
}

// Assertions.

Assertion readAssertion(const Tree* tree)
{
    // A row without an operator means equality. As writeAssertion writes the operator
    // unconditionally, such a row gains an explicit "eq" when written.
    std::string op = scalarText(member(tree, "operator"));
    if (op.empty())
        op = "eq";
    return Assertion(scalarText(member(tree, "expression")), std::move(op), scalarText(member(tree, "value")),
        isEnabled(tree));
}

Tree writeAssertion(const Assertion& assertion)
{
    return compacting({
        { "expression", Tree::string(assertion.expression) },
        { "operator", Tree::string(assertion.op) },
        { "value", nonEmptyString(assertion.value) },
        { "disabled", disabledFlag(assertion.enabled) },
    });
}

// Bodies.

const Tree* selectedVariant(const Tree* tree, std::string_view key)
{
    // Anything but a sequence is a single body without variants and goes back unchanged.
    const Tree::Array* variants = sequence(tree);
    if (!variants)
        return tree;
    // The test for pairs comes first so that only mappings are asked for "selected". With several
    // selected variants the first wins: of three where the second and third are selected, the
    // second is used.
    const auto selected = std::find_if(variants->begin(), variants->end(),
        [](const Tree& variant) { return variant.pairs() && flag(variant["selected"]) == true; });
    if (selected != variants->end())
        return (*selected)[key];
    // front() on an empty vector is undefined, so this check must stay ahead of the fallback.
    // readBody turns the null into a default Body.
    if (variants->empty())
        return nullptr;
    return variants->front()[key];
}

MultipartField readMultipartField(const Tree* tree)
{
    MultipartField field;
    field.name = scalarText(member(tree, "name"));
    field.isFile = scalarText(member(tree, "type")) == "file";
    // A file field may list several paths or give one as a plain scalar. The scalar becomes a list
    // of one, so writeMultipartField writes it as a sequence from then on.
    const Tree* value = member(tree, "value");
    if (sequence(value))
        field.files = scalarTexts(value);
    else if (field.isFile && value && value->scalarText())
        field.files = { *value->scalarText() };
    if (!field.isFile)
        field.value = scalarText(value);
    field.contentType = optionalScalarText(member(tree, "contentType"));
    field.enabled = isEnabled(tree);
    // Not in the format's own keys, but written by us so an announced file name and the
    // send-as-text choice survive a save.
    field.fileName = optionalScalarText(member(tree, "fileName"));
    // Stays optional: an absent flag and an explicit false are different states, and
    // writeMultipartField writes false but omits an absent one.
    field.asText = flag(member(tree, "asText"));
    return field;
}

Tree writeMultipartField(const MultipartField& field)
{
    // An empty content type is treated as absent. The file name below is tested for presence only,
    // so an empty one is still written.
    const bool hasContentType = field.contentType && !field.contentType->empty();
    return compacting({
        { "name", Tree::string(field.name) },
        { "type", Tree::string(field.isFile ? "file" : "text") },
        { "value", field.isFile ? stringSequence(field.files) : Tree::string(field.value) },
        { "contentType", hasContentType ? std::optional(Tree::string(*field.contentType)) : std::nullopt },
        { "fileName", field.fileName ? std::optional(Tree::string(*field.fileName)) : std::nullopt },
        { "asText", field.asText ? std::optional(Tree::boolean(*field.asText)) : std::nullopt },
        { "disabled", disabledFlag(field.enabled) },
    });
}

// Picks the variant, then lets its "type" decide how "data" is read. A value that is not a
// mapping, or has no type, gives a default Body.
Body readBody(const Tree* tree)
{
    Body body;
    const Tree* value = selectedVariant(tree, "body");
    if (!value || !value->pairs())
        return body;
    const std::optional<std::string> type = optionalScalarText(member(value, "type"));
    if (!type)
        return body;
    const Tree* data = member(value, "data");
    if (*type == "form-urlencoded") {
        body.mode = Body::Mode::formURLEncoded;
        body.form = readKeyValues(data);
    } else if (*type == "multipart-form") {
        body.mode = Body::Mode::multipart;
        if (const Tree::Array* rows = sequence(data)) {
            for (const Tree& row : *rows)
                body.multipart.push_back(readMultipartField(&row));
        }
    } else if (*type == "file") {
        body.mode = Body::Mode::file;
        if (const Tree::Array* rows = sequence(data)) {
            for (const Tree& row : *rows) {
                // The reference is valid only until the vector grows again, so the variant must be
                // completed within this pass of the loop.
                FileVariant& variant = body.files.emplace_back(
                    scalarText(row["filePath"]), scalarText(row["contentType"]), flag(row["selected"]) == true);
                // Not in the format's own keys, but written by us so a body pasted as curl's
                // -d @file keeps being sent as curl sends it.
                variant.stripLineBreaks = flag(row["stripLineBreaks"]) == true;
            }
        }
    } else {
        // A type that names no mode, or one that isRawText rejects, is read as plain text so that
        // its data is still kept. The type written later is then that of text, not the one in the
        // source.
        const std::optional<Body::Mode> mode = fromRawValue<Body::Mode>(*type);
        const bool rawMode = mode && isRawText(*mode);
        body.mode = rawMode ? *mode : Body::Mode::text;
        body.raw = scalarText(data);
    }
    return body;
}

std::optional<Tree> writeBody(const Body& body)
{
    // The type comes from the raw value of the mode. For a body to read back, those raw values
    // must equal the literals that readBody compares, such as "form-urlencoded" and
    // "multipart-form".
    const auto typed = [&](Tree data) {
        return compacting({ { "type", Tree::string(std::string(rawValue(body.mode))) }, { "data", std::move(data) } });
    };
    switch (body.mode) {
    case Body::Mode::none:
        return std::nullopt;
    case Body::Mode::json:
    case Body::Mode::text:
    case Body::Mode::xml:
    case Body::Mode::sparql:
        return typed(Tree::string(body.raw));
    case Body::Mode::formURLEncoded:
        // Descriptions are written like those of headers so that they survive a save.
        return typed(sequenceOf(body.form, writeKeyValue));
    case Body::Mode::multipart:
        return typed(sequenceOf(body.multipart, writeMultipartField));
    case Body::Mode::file:
        return typed(sequenceOf(body.files, [](const FileVariant& variant) {
            return compacting({
                { "filePath", Tree::string(variant.path) },
                { "contentType", Tree::string(variant.contentType) },
                { "selected", Tree::boolean(variant.selected) },
                { "stripLineBreaks", variant.stripLineBreaks ? std::optional(Tree::boolean(true)) : std::nullopt },
            });
        }));
    }
    // Reached only when the mode matches none of the cases above; no block is written then.
    return std::nullopt;
}

// WebSocket messages.

namespace {

WSMessage::Kind messageKind(const Tree* type)
{
    // Two fallbacks lead to text: a missing type is replaced by "text" before the lookup, and an
    // unknown one fails the lookup.
    const std::optional<std::string> text = optionalScalarText(type);
    return fromRawValue<WSMessage::Kind>(text.value_or("text")).value_or(WSMessage::Kind::text);
}

}  // namespace

WSMessage readMessage(const Tree* tree, std::string title, bool selected)
{
    if (!tree)
        return WSMessage(std::move(title), WSMessage::Kind::text, {}, selected);
    return WSMessage(std::move(title), messageKind(member(tree, "type")), scalarText(member(tree, "data")), selected);
}

std::vector<WSMessage> readMessages(const Tree* tree)
{
    std::vector<WSMessage> messages;
    if (!tree)
        return messages;
    const Tree::Array* elements = tree->arrayValue();
    // A bare message has no title or selected key of its own, so it is read as untitled and
    // selected.
    if (!elements) {
        messages.push_back(readMessage(tree, {}, true));
        return messages;
    }
    for (const Tree& element : *elements) {
        // An element that is not a mapping still takes a place as an empty, unselected text
        // message, so the messages after it keep their positions.
        if (!element.pairs()) {
            messages.emplace_back(std::string(), WSMessage::Kind::text, std::string(), false);
            continue;
        }
        // Without a usable body the title and the selection are still kept, with empty text as the
        // data.
        const Tree* body = element["message"];
        const bool selected = flag(element["selected"]) == true;
        if (body && body->pairs())
            messages.push_back(readMessage(body, scalarText(element["title"]), selected));
        else
            messages.emplace_back(scalarText(element["title"]), WSMessage::Kind::text, std::string(), selected);
    }
    return messages;
}

Tree writeMessage(const WSMessage& message, std::size_t index)
{
    // The index counts from zero and the made-up title from one: an untitled message at index 1 is
    // written as "message 2" and carries that title when read again.
    const std::string title = message.title.empty() ? "message " + std::to_string(index + 1) : message.title;
    return compacting({
        { "title", Tree::string(title) },
        { "selected", Tree::boolean(message.selected) },
        { "message", compacting({ { "type", Tree::string(std::string(rawValue(message.kind))) },
                                    { "data", Tree::string(message.data) } }) },
    });
}

// The bare form has no room for a title or for selected false, so it is used only where
// readMessages would restore both by default. Other lists go through writeMessage.
std::optional<Tree> writeMessages(const std::vector<WSMessage>& messages)
{
    if (messages.empty())
        return std::nullopt;
    // A bare message reads back as the one selected message; an unselected one needs the list.
    if (messages.size() == 1 && messages.front().title.empty() && messages.front().selected) {
        const WSMessage& only = messages.front();
        return compacting({ { "type", Tree::string(std::string(rawValue(only.kind))) }, { "data", Tree::string(only.data) } });
    }
    Tree::Array elements;
    for (std::size_t index = 0; index < messages.size(); ++index)
        elements.push_back(writeMessage(messages[index], index));
    return Tree::array(std::move(elements));
}

// MCP.

std::string indentedJSON(const Tree& tree)
{
    std::string text;
    tree.writeJSON(text, 0, false);
    return text;
}

MCPSettings readMCP(const Tree* tree)
{
    MCPSettings settings;
    const std::optional<MCPTransport> transport = fromRawValue<MCPTransport>(scalarText(member(tree, "transport")));
    // Without a known transport, the presence of a command decides: a block holding only a command
    // runs over stdio, one without a command uses http.
    settings.transport = transport.value_or(member(tree, "command") ? MCPTransport::stdio : MCPTransport::http);
    settings.command = scalarText(member(tree, "command"));
    settings.directory = scalarText(member(tree, "directory"));
    settings.protocolVersion = scalarText(member(tree, "protocolVersion"));
    settings.args = scalarTexts(member(tree, "args"));
    settings.env = readKeyValues(member(tree, "env"));
    const Tree* call = member(tree, "call");
    if (call && call->pairs()) {
        settings.tool = scalarText(member(call, "tool"));
        // Text is kept exactly as typed; any other value, such as a YAML mapping, becomes JSON
        // text. mcpPairs writes the arguments as a string, so a mapping does not return to its
        // structured form there.
        if (const Tree* arguments = member(call, "arguments"))
            settings.arguments = arguments->stringValue() ? *arguments->stringValue() : indentedJSON(*arguments);
    }
    return settings;
}

Pairs mcpPairs(const MCPSettings& settings)
{
    // Arguments holding only whitespace count as none. The call is built first so that nonEmpty
    // can judge it as a whole.
    const Tree call = compacting({
        { "tool", nonEmptyString(settings.tool) },
        { "arguments", isBlank(settings.arguments) ? std::nullopt : std::optional(Tree::string(settings.arguments)) },
    });
    return {
        { "command", nonEmptyString(settings.command) },
        { "args", settings.args.empty() ? std::nullopt : std::optional(stringSequence(settings.args)) },
        { "env", writeKeyValues(settings.env) },
        { "directory", nonEmptyString(settings.directory) },
        { "protocolVersion", nonEmptyString(settings.protocolVersion) },
        { "call", nonEmpty(call) },
    };
}

const KeySet& mcpKeys()
{
    // Built once on the first call and kept until the program ends, so the returned reference
    // stays valid for callers.
    static const KeySet keys { "transport", "command", "args", "env", "directory", "protocolVersion", "call" };
    return keys;
}

// Settings.

RequestSettings readSettings(const Tree* tree)
{
    RequestSettings settings;
    // Missing or unreadable settings take these defaults: both flags true, a timeout of 0 and 5
    // redirects. An explicit 0 for maxRedirects is kept, since only an absent or non-integer value
    // falls back to 5.
    settings.encodeURL = flag(member(tree, "encodeUrl")).value_or(true);
    settings.followRedirects = flag(member(tree, "followRedirects")).value_or(true);
    settings.timeout = finiteNumber(member(tree, "timeout")).value_or(0);
    const Tree* maxRedirects = member(tree, "maxRedirects");
    settings.maxRedirects = maxRedirects ? maxRedirects->intValue().value_or(5) : 5;
    return settings;
}

// The flags and the redirect limit are written even at their defaults, so a request read without
// them gets them spelled out here.
Tree writeSettings(const RequestSettings& settings)
{
    return compacting({
        { "encodeUrl", Tree::boolean(settings.encodeURL) },
        { "timeout", numberTree(settings.timeout) },
        { "followRedirects", Tree::boolean(settings.followRedirects) },
        { "maxRedirects", Tree(static_cast<std::int64_t>(settings.maxRedirects)) },
    });
}

}  // namespace vellumbry::OpenCollection
