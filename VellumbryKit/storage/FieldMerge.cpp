#include "storage/FieldMerge.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <utility>

namespace vellumbry {

namespace {

std::string quotedName(std::string_view noun, const std::string& name)
{
    return std::string(noun) + " \u201C" + name + "\u201D";
}

std::string number(double value)
{
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

std::string onOff(bool value)
{
    return value ? "on" : "off";
}

std::string joined(const std::vector<std::string>& texts, std::string_view separator)
{
    std::string result;
    for (const std::string& text : texts)
        result += (result.empty() ? "" : std::string(separator)) + text;
    return result;
}

std::string asIs(const std::string& text)
{
    return text;
}

// The auth as a question names it: its kind and the names it uses, never a token, password or
// key value.
std::string describeAuth(const Auth& auth)
{
    std::string text(label(auth.mode));
    switch (auth.mode) {
    case Auth::Mode::basic:
    case Auth::Mode::digest:
        return auth.username.empty() ? text : text + " as " + auth.username;
    case Auth::Mode::apikey:
        return auth.key.empty() ? text : text + " " + auth.key + " in the " + std::string(rawValue(auth.placement));
    case Auth::Mode::other:
        return auth.rawType() ? text + " (" + *auth.rawType() + ")" : text;
    case Auth::Mode::inherit:
    case Auth::Mode::none:
    case Auth::Mode::bearer:
        break;
    }
    return text;
}

std::string describeBody(const Body& body)
{
    if (isRawText(body.mode))
        return body.raw.empty() ? std::string(label(body.mode)) + ", empty" : body.raw;
    return std::string(label(body.mode));
}

std::string withSwitch(std::string text, bool enabled)
{
    return enabled ? text : text + " (off)";
}

} // namespace

FieldMerge::FieldMerge(Side onConflict, Hides hides)
    : onConflict_(onConflict)
    , hides_(std::move(hides))
{
}

void FieldMerge::conflict(std::string_view field, std::optional<std::string> mine, std::optional<std::string> file)
{
    if (onConflict_ == Side::base)
        return;
    conflicts_.push_back({ std::string(field), std::move(mine), std::move(file) });
}

template <class Value, class Describe>
Value FieldMerge::field(std::string_view name, const Value& base, const Value& mine, const Value& file, Describe describe)
{
    if (onConflict_ == Side::base)
        return mine == base ? file : base;
    if (mine == file || mine == base)
        return file;
    if (file == base)
        return mine;
    conflict(name, describe(mine), describe(file));
    return onConflict_ == Side::mine ? mine : file;
}

template <class Row, class Key, class Describe>
std::vector<Row> FieldMerge::rows(std::string_view noun, const std::vector<Row>& base, const std::vector<Row>& mine,
    const std::vector<Row>& file, Key key, Describe describe)
{
    // Rows by key; a second row of the same name is a field of its own, known by its place among
    // the rows of that name.
    using Keyed = std::vector<std::pair<std::string, const Row*>>;
    const auto keyed = [&](const std::vector<Row>& list) {
        Keyed result;
        std::map<std::string, int> seen;
        for (const Row& row : list) {
            const std::string name = key(row);
            const int earlier = seen[name]++;
            result.emplace_back(earlier ? name + '\n' + std::to_string(earlier) : name, &row);
        }
        return result;
    };
    const Keyed baseRows = keyed(base);
    const Keyed mineRows = keyed(mine);
    const Keyed fileRows = keyed(file);
    const auto find = [](const Keyed& list, const std::string& wanted) -> const Row* {
        const auto found = std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry.first == wanted; });
        return found == list.end() ? nullptr : found->second;
    };
    // The keys of one list that the other has too, in the first list's order.
    const auto shared = [&](const Keyed& list, const Keyed& other) {
        std::vector<std::string> keys;
        for (const auto& [name, row] : list) {
            if (find(other, name))
                keys.push_back(name);
        }
        return keys;
    };

    // The order of the side that reordered the rows, with the other side's new rows after the
    // row they follow there.
    const bool mineReordered = shared(mineRows, baseRows) != shared(baseRows, mineRows);
    const Keyed& leading = mineReordered ? mineRows : fileRows;
    const Keyed& following = mineReordered ? fileRows : mineRows;
    std::vector<std::string> order;
    for (const auto& [name, row] : leading)
        order.push_back(name);
    for (std::size_t index = 0; index < following.size(); ++index) {
        const std::string& name = following[index].first;
        if (std::find(order.begin(), order.end(), name) != order.end())
            continue;
        auto place = order.begin();
        for (std::size_t before = index; before-- > 0;) {
            const auto found = std::find(order.begin(), order.end(), following[before].first);
            if (found != order.end()) {
                place = found + 1;
                break;
            }
        }
        order.insert(place, name);
    }

    const auto same = [](const Row* a, const Row* b) { return a == b || (a && b && *a == *b); };
    std::vector<Row> merged;
    for (const std::string& name : order) {
        const Row* inBase = find(baseRows, name);
        const Row* inMine = find(mineRows, name);
        const Row* inFile = find(fileRows, name);
        const Row* chosen = nullptr;
        if (onConflict_ == Side::base) {
            chosen = same(inMine, inBase) ? inFile : inBase;
        } else if (same(inMine, inFile) || same(inMine, inBase)) {
            chosen = inFile;
        } else if (same(inFile, inBase)) {
            chosen = inMine;
        } else {
            const auto shown = [&](const Row* row) -> std::optional<std::string> {
                if (!row)
                    return std::nullopt;
                return describe(*row);
            };
            const std::string& rowName = inMine ? key(*inMine) : inFile ? key(*inFile) : key(*inBase);
            conflict(quotedName(noun, rowName), shown(inMine), shown(inFile));
            chosen = onConflict_ == Side::mine ? inMine : inFile;
        }
        if (!chosen)
            continue;
        Row row = *chosen;
        // The editors know a row by its id: a row the user has keeps it.
        if (inMine)
            row.id = inMine->id;
        merged.push_back(std::move(row));
    }
    return merged;
}

std::string FieldMerge::shownValue(const std::string& name, const std::string& value) const
{
    return hides_ && hides_(name, value) ? std::string("a secret value") : value;
}

std::vector<KeyValue> FieldMerge::keyValues(std::string_view noun, const std::vector<KeyValue>& base,
    const std::vector<KeyValue>& mine, const std::vector<KeyValue>& file)
{
    return rows(
        noun, base, mine, file, [](const KeyValue& row) { return row.name; },
        [this](const KeyValue& row) { return withSwitch(shownValue(row.name, row.value), row.enabled); });
}

std::vector<Variable> FieldMerge::variables(
    const std::vector<Variable>& base, const std::vector<Variable>& mine, const std::vector<Variable>& file)
{
    return rows(
        "Variable", base, mine, file, [](const Variable& row) { return row.name; },
        [this](const Variable& row) {
            return withSwitch(row.secret ? std::string("a secret") : shownValue(row.name, row.value), row.enabled);
        });
}

Scripts FieldMerge::scripts(const Scripts& base, const Scripts& mine, const Scripts& file)
{
    Scripts merged = file;
    merged.beforeRequest
        = field("Before-request script", base.beforeRequest, mine.beforeRequest, file.beforeRequest, asIs);
    merged.afterResponse
        = field("After-response script", base.afterResponse, mine.afterResponse, file.afterResponse, asIs);
    merged.tests = field("Tests", base.tests, mine.tests, file.tests, asIs);
    return merged;
}

APIRequest FieldMerge::request(const APIRequest& base, const APIRequest& mine, const APIRequest& file)
{
    APIRequest merged = file;
    merged.name = field("Name", base.name, mine.name, file.name, asIs);
    merged.seq = field("Position", base.seq, mine.seq, file.seq,
        [](const std::optional<double>& seq) { return seq ? number(*seq) : std::string("none"); });
    merged.tags = field("Tags", base.tags, mine.tags, file.tags,
        [](const std::vector<std::string>& tags) { return tags.empty() ? std::string("none") : joined(tags, ", "); });
    merged.kind = field("Kind", base.kind, mine.kind, file.kind,
        [](RequestKind kind) { return std::string(label(kind)); });
    merged.method = field("Method", base.method, mine.method, file.method, asIs);
    merged.url = field("URL", base.url, mine.url, file.url, asIs);
    merged.params = rows(
        "Parameter", base.params, mine.params, file.params,
        [](const Param& param) {
            return param.kind == Param::Kind::path ? ":" + param.name : param.name;
        },
        [this](const Param& param) { return withSwitch(shownValue(param.name, param.value), param.enabled); });
    merged.headers = keyValues("Header", base.headers, mine.headers, file.headers);
    merged.body = field("Body", base.body, mine.body, file.body, describeBody);
    merged.graphql.query = field("GraphQL query", base.graphql.query, mine.graphql.query, file.graphql.query, asIs);
    merged.graphql.variables = field("GraphQL variables", base.graphql.variables, mine.graphql.variables,
        file.graphql.variables, asIs);
    merged.auth = field("Auth", base.auth, mine.auth, file.auth, describeAuth);
    merged.variables = variables(base.variables, mine.variables, file.variables);
    merged.scripts = scripts(base.scripts, mine.scripts, file.scripts);
    merged.assertions = rows(
        "Assertion", base.assertions, mine.assertions, file.assertions,
        [](const Assertion& row) { return row.expression; },
        [](const Assertion& row) { return withSwitch(row.op + " " + row.value, row.enabled); });
    merged.settings.encodeURL = field(
        "Encode URL", base.settings.encodeURL, mine.settings.encodeURL, file.settings.encodeURL, onOff);
    merged.settings.timeout = field("Time-out", base.settings.timeout, mine.settings.timeout, file.settings.timeout,
        [](double timeout) { return timeout == 0 ? std::string("the default") : number(timeout) + " ms"; });
    merged.settings.followRedirects = field("Follow redirects", base.settings.followRedirects,
        mine.settings.followRedirects, file.settings.followRedirects, onOff);
    merged.settings.maxRedirects = field("Maximum redirects", base.settings.maxRedirects, mine.settings.maxRedirects,
        file.settings.maxRedirects, [](std::int64_t count) { return std::to_string(count); });
    merged.docs = field("Docs", base.docs, mine.docs, file.docs, asIs);
    merged.messages = rows(
        "Message", base.messages, mine.messages, file.messages, [](const WSMessage& row) { return row.title; },
        [](const WSMessage& row) { return row.data; });
    merged.mcp.transport = field("Transport", base.mcp.transport, mine.mcp.transport, file.mcp.transport,
        [](MCPTransport transport) { return std::string(rawValue(transport)); });
    merged.mcp.command = field("Command", base.mcp.command, mine.mcp.command, file.mcp.command, asIs);
    merged.mcp.args = field("Arguments", base.mcp.args, mine.mcp.args, file.mcp.args,
        [](const std::vector<std::string>& args) { return joined(args, " "); });
    merged.mcp.env = keyValues("Server environment variable", base.mcp.env, mine.mcp.env, file.mcp.env);
    merged.mcp.directory = field("Working folder", base.mcp.directory, mine.mcp.directory, file.mcp.directory, asIs);
    merged.mcp.protocolVersion = field("Protocol version", base.mcp.protocolVersion, mine.mcp.protocolVersion,
        file.mcp.protocolVersion, asIs);
    merged.mcp.tool = field("Tool", base.mcp.tool, mine.mcp.tool, file.mcp.tool, asIs);
    merged.mcp.arguments = field("Tool arguments", base.mcp.arguments, mine.mcp.arguments, file.mcp.arguments, asIs);
    return merged;
}

APIEnvironment FieldMerge::environment(
    const APIEnvironment& base, const APIEnvironment& mine, const APIEnvironment& file)
{
    APIEnvironment merged = file;
    merged.name = field("Name", base.name, mine.name, file.name, asIs);
    merged.color = field("Color", base.color, mine.color, file.color,
        [](const std::optional<std::string>& color) { return color.value_or("none"); });
    merged.variables = variables(base.variables, mine.variables, file.variables);
    return merged;
}

RequestDefaults FieldMerge::defaults(
    const RequestDefaults& base, const RequestDefaults& mine, const RequestDefaults& file)
{
    RequestDefaults merged = file;
    merged.headers = keyValues("Header", base.headers, mine.headers, file.headers);
    merged.auth = field("Auth", base.auth, mine.auth, file.auth, describeAuth);
    merged.variables = variables(base.variables, mine.variables, file.variables);
    merged.scripts = scripts(base.scripts, mine.scripts, file.scripts);
    return merged;
}

std::string FieldMerge::text(
    std::string_view field, const std::string& base, const std::string& mine, const std::string& file)
{
    return this->field(field, base, mine, file, asIs);
}

} // namespace vellumbry
