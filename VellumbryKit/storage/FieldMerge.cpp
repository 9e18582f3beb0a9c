#include "storage/FieldMerge.h"

#include "base/CaseAndSpace.h"
#include "building/URLText.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

namespace vellumbry {

namespace {

using RowPairs = std::vector<std::optional<std::size_t>>;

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

// Names compared as the rows are looked up: a header's regardless of case.
bool sameName(std::string_view a, std::string_view b)
{
    return text::lowercased(a) == text::lowercased(b);
}

// For each row of the base, the row of `other` that is that row; none where `other` removed it.
// The same row is the one the editor kept (its id, where the names agree), else an equal row,
// else the next row of the same name, each looked for in order.
template <class Row, class Key>
RowPairs pairRows(const std::vector<Row>& base, const std::vector<Row>& other, Key key, bool byIdentity)
{
    RowPairs pairs(base.size());
    std::vector<bool> paired(other.size(), false);
    const auto pass = [&](const auto& isSame) {
        for (std::size_t from = 0; from < base.size(); ++from) {
            for (std::size_t to = 0; !pairs[from] && to < other.size(); ++to) {
                if (!paired[to] && isSame(base[from], other[to])) {
                    pairs[from] = to;
                    paired[to] = true;
                }
            }
        }
    };
    if (byIdentity)
        pass([&](const Row& a, const Row& b) { return a.id == b.id && sameName(key(a), key(b)); });
    pass([](const Row& a, const Row& b) { return a == b; });
    pass([&](const Row& a, const Row& b) { return sameName(key(a), key(b)); });
    return pairs;
}

// Each row of the base, the user's edit and the file known by what it is, not where it stands:
// "b" and its place for a row of the base, wherever it stands now; a side's letter and its place
// for a row that side added. A row both sides added is one row, named as the user's.
using Identities = std::vector<std::string>;
struct RowIdentities {
    Identities base;
    Identities mine;
    Identities file;
};

template <class Row, class Key>
RowIdentities rowIdentities(
    const std::vector<Row>& base, const std::vector<Row>& mine, const std::vector<Row>& file, Key key)
{
    const auto named = [](const std::vector<Row>& list, const RowPairs& pairs, char side) {
        Identities result;
        for (std::size_t index = 0; index < list.size(); ++index) {
            const auto paired = std::find(pairs.begin(), pairs.end(), std::optional(index));
            result.push_back(
                paired == pairs.end() ? side + std::to_string(index) : "b" + std::to_string(paired - pairs.begin()));
        }
        return result;
    };
    RowIdentities identities;
    for (std::size_t index = 0; index < base.size(); ++index)
        identities.base.push_back("b" + std::to_string(index));
    identities.mine = named(mine, pairRows(base, mine, key, true), 'm');
    identities.file = named(file, pairRows(base, file, key, false), 'f');
    // The rows a side added, and where they stand in it.
    const auto added = [](const std::vector<Row>& list, const Identities& names, char side) {
        std::pair<std::vector<Row>, std::vector<std::size_t>> rows;
        for (std::size_t index = 0; index < list.size(); ++index) {
            if (names[index].front() == side) {
                rows.first.push_back(list[index]);
                rows.second.push_back(index);
            }
        }
        return rows;
    };
    const auto mineAdded = added(mine, identities.mine, 'm');
    const auto fileAdded = added(file, identities.file, 'f');
    const RowPairs both = pairRows(mineAdded.first, fileAdded.first, key, false);
    for (std::size_t index = 0; index < both.size(); ++index) {
        if (both[index])
            identities.file[fileAdded.second[*both[index]]] = identities.mine[mineAdded.second[index]];
    }
    return identities;
}

// The order of the side that reordered the rows, with the other side's new rows after the row they
// follow there.
Identities mergedOrder(const RowIdentities& identities)
{
    // The identities of one list that the other has too, in the first list's order.
    const auto shared = [](const Identities& list, const Identities& other) {
        Identities result;
        for (const std::string& identity : list) {
            if (std::find(other.begin(), other.end(), identity) != other.end())
                result.push_back(identity);
        }
        return result;
    };
    const bool mineReordered = shared(identities.mine, identities.base) != shared(identities.base, identities.mine);
    const Identities& leading = mineReordered ? identities.mine : identities.file;
    const Identities& following = mineReordered ? identities.file : identities.mine;
    Identities order = leading;
    for (std::size_t index = 0; index < following.size(); ++index) {
        const std::string& identity = following[index];
        if (std::find(order.begin(), order.end(), identity) != order.end())
            continue;
        auto place = order.begin();
        for (std::size_t before = index; before-- > 0;) {
            const auto found = std::find(order.begin(), order.end(), following[before]);
            if (found != order.end()) {
                place = found + 1;
                break;
            }
        }
        order.insert(place, identity);
    }
    return order;
}

// One attribute of a row both sides changed: none when each changed it its own way.
template <class Row, class Value>
bool mergeAttribute(Row& merged, Value Row::*member, const Row& base, const Row& mine, const Row& file)
{
    const Value& theirs = file.*member;
    const Value& ours = mine.*member;
    if (ours == theirs || ours == base.*member)
        return true;
    if (theirs != base.*member)
        return false;
    merged.*member = ours;
    return true;
}

template <class Row, class... Members>
std::optional<Row> attributesMerged(const Row& base, const Row& mine, const Row& file, Members... members)
{
    Row merged = file;
    if (!(mergeAttribute(merged, members, base, mine, file) && ...))
        return std::nullopt;
    return merged;
}

std::optional<KeyValue> mergedAttributes(const KeyValue& base, const KeyValue& mine, const KeyValue& file)
{
    return attributesMerged(
        base, mine, file, &KeyValue::name, &KeyValue::value, &KeyValue::enabled, &KeyValue::description);
}

std::optional<Param> mergedAttributes(const Param& base, const Param& mine, const Param& file)
{
    return attributesMerged(
        base, mine, file, &Param::name, &Param::value, &Param::kind, &Param::enabled, &Param::description);
}

std::optional<Variable> mergedAttributes(const Variable& base, const Variable& mine, const Variable& file)
{
    return attributesMerged(base, mine, file, &Variable::name, &Variable::value, &Variable::enabled, &Variable::secret);
}

std::optional<Assertion> mergedAttributes(const Assertion& base, const Assertion& mine, const Assertion& file)
{
    return attributesMerged(
        base, mine, file, &Assertion::expression, &Assertion::op, &Assertion::value, &Assertion::enabled);
}

std::optional<WSMessage> mergedAttributes(const WSMessage& base, const WSMessage& mine, const WSMessage& file)
{
    return attributesMerged(
        base, mine, file, &WSMessage::title, &WSMessage::kind, &WSMessage::data, &WSMessage::selected);
}

std::string ordinal(std::size_t number)
{
    const std::size_t tens = number % 100;
    const char* suffix = (tens >= 11 && tens <= 13) ? "th"
        : number % 10 == 1                          ? "st"
        : number % 10 == 2                          ? "nd"
        : number % 10 == 3                          ? "rd"
                                                    : "th";
    return std::to_string(number) + suffix;
}

// How a question names a row: its noun and name, and where several rows have that name, which
// of them it is ("Header “Accept” (2nd)").
template <class Row, class Key>
std::string rowName(std::string_view noun, const std::vector<Row>& list, const Row& row, Key key)
{
    const std::string name = key(row);
    std::size_t place = 0;
    std::size_t count = 0;
    for (const Row& other : list) {
        if (!sameName(key(other), name))
            continue;
        ++count;
        if (&other == &row)
            place = count;
    }
    const std::string named = quotedName(noun, name);
    return count > 1 ? named + " (" + ordinal(place) + ")" : named;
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
    if (file == base) {
        editedAlone_.push_back({ std::string(name), describe(mine), describe(file) });
        return mine;
    }
    conflict(name, describe(mine), describe(file));
    return onConflict_ == Side::mine ? mine : file;
}

template <class Row, class Key, class Describe>
std::vector<Row> FieldMerge::rows(std::string_view noun, const std::vector<Row>& base, const std::vector<Row>& mine,
    const std::vector<Row>& file, Key key, Describe describe)
{
    const RowIdentities identities = rowIdentities(base, mine, file, key);
    const auto rowOf
        = [](const std::vector<Row>& list, const Identities& order, const std::string& identity) -> const Row* {
        const auto found = std::find(order.begin(), order.end(), identity);
        return found == order.end() ? nullptr : &list[static_cast<std::size_t>(found - order.begin())];
    };
    const auto same = [](const Row* a, const Row* b) { return a == b || (a && b && *a == *b); };
    std::vector<Row> merged;
    for (const std::string& identity : mergedOrder(identities)) {
        const Row* inBase = rowOf(base, identities.base, identity);
        const Row* inMine = rowOf(mine, identities.mine, identity);
        const Row* inFile = rowOf(file, identities.file, identity);
        std::optional<Row> chosen;
        const auto take = [&](const Row* row) {
            if (row)
                chosen = *row;
        };
        if (onConflict_ == Side::base) {
            take(same(inMine, inBase) ? inFile : inBase);
        } else if (same(inMine, inFile) || same(inMine, inBase)) {
            take(inFile);
        } else if (same(inFile, inBase)) {
            const Row& named = inMine ? *inMine : *inBase;
            editedAlone_.push_back({ rowName(noun, inMine ? mine : base, named, key),
                inMine ? std::optional(describe(*inMine)) : std::nullopt,
                inFile ? std::optional(describe(*inFile)) : std::nullopt });
            take(inMine);
        } else if (std::optional<Row> both
            = inBase && inMine && inFile ? mergedAttributes(*inBase, *inMine, *inFile) : std::nullopt) {
            // Each changed the row in its own attribute (one its name's case, the other its value).
            chosen = std::move(both);
        } else {
            const auto shown = [&](const Row* row) -> std::optional<std::string> {
                if (!row)
                    return std::nullopt;
                return describe(*row);
            };
            const Row& named = inMine ? *inMine : inFile ? *inFile : *inBase;
            const std::vector<Row>& list = inMine ? mine : inFile ? file : base;
            conflict(rowName(noun, list, named, key), shown(inMine), shown(inFile));
            take(onConflict_ == Side::mine ? inMine : inFile);
        }
        if (!chosen)
            continue;
        // The editors know a row by its id: a row the user has keeps it.
        if (inMine)
            chosen->id = inMine->id;
        merged.push_back(std::move(*chosen));
    }
    return merged;
}

std::string FieldMerge::shownValue(const std::string& name, const std::string& value) const
{
    return hides_ && hides_(name, value) ? std::string(secretValue) : value;
}

std::string FieldMerge::shownURL(const std::string& url) const
{
    if (!hides_)
        return url;
    std::string shown = url;
    // A password before the host ("https://user:password@host/").
    if (const auto password = URLText::passwordSpan(shown);
        password && hides_("password", shown.substr(password->start, password->length)))
        shown.replace(password->start, password->length, "(" + std::string(secretValue) + ")");
    // The value of each "name=value" of the query (after the first "?", before a "#").
    const std::size_t query = shown.find('?');
    if (query == std::string::npos)
        return shown;
    std::size_t end = std::min(shown.find('#', query), shown.size());
    for (std::size_t start = query + 1; start <= end;) {
        const std::size_t stop = std::min(shown.find('&', start), end);
        const std::size_t equals = shown.find('=', start);
        if (equals < stop) {
            const std::string value = shown.substr(equals + 1, stop - equals - 1);
            if (hides_(shown.substr(start, equals - start), value)) {
                const std::string named = "(" + std::string(secretValue) + ")";
                shown.replace(equals + 1, value.size(), named);
                end += named.size() - value.size();
                start = equals + 1 + named.size() + 1;
                continue;
            }
        }
        start = stop + 1;
    }
    return shown;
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

Auth FieldMerge::auth(const Auth& base, const Auth& mine, const Auth& file)
{
    // Both sides made it another kind each, or one the app does not edit: one field, named by kind.
    const bool kindsApart = mine.mode != file.mode && mine != base && file != base;
    if (kindsApart || mine.mode == Auth::Mode::other || file.mode == Auth::Mode::other)
        return field("Auth", base, mine, file, describeAuth);
    // Each secret is shown as a question shows a row of that name.
    const auto secret = [this](std::string_view name) {
        return [this, name](const std::string& value) { return shownValue(std::string(name), value); };
    };
    Auth merged = file;
    merged.mode
        = field("Auth", base.mode, mine.mode, file.mode, [](Auth::Mode mode) { return std::string(label(mode)); });
    merged.token = field("Token", base.token, mine.token, file.token, secret("token"));
    merged.username = field("Username", base.username, mine.username, file.username, asIs);
    merged.password = field("Password", base.password, mine.password, file.password, secret("password"));
    merged.key = field("Key", base.key, mine.key, file.key, asIs);
    merged.value = field("Value", base.value, mine.value, file.value, secret("apiKey"));
    merged.placement = field("Placement", base.placement, mine.placement, file.placement,
        [](Auth::Placement placement) { return std::string(rawValue(placement)); });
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
    merged.url = field("URL", base.url, mine.url, file.url, [this](const std::string& url) { return shownURL(url); });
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
    merged.auth = auth(base.auth, mine.auth, file.auth);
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
    merged.auth = auth(base.auth, mine.auth, file.auth);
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
