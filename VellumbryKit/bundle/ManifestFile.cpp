// manifest.json as bundles carry it: the writer (fixed key order and layout) and the reader.

#include "base/UTF8.h"
#include "base/CaseAndSpace.h"
#include "bundle/BundleText.h"
#include "bundle/MCPBManifest.h"
#include "model/Tree.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vellumbry {

namespace {

using Pairs = std::vector<JSONOut::Pair>;

// An empty list gives an empty array, not an absent key; callers that want the key left out test
// for emptiness first.
JSONOut textArray(const std::vector<std::string>& texts)
{
    std::vector<JSONOut> elements;
    elements.reserve(texts.size());
    for (const std::string& text : texts)
        elements.push_back(JSONOut::s(text));
    return JSONOut::a(std::move(elements));
}

// Leaving the key out loses nothing: textOr gives the empty text for an absent key, so the value
// comes back the same when the manifest is read.
void addIfGiven(Pairs& pairs, const char* key, const std::string& text)
{
    if (!text.empty())
        pairs.push_back({ key, JSONOut::s(text) });
}

// Command, arguments and entry point are written even when empty, so the object has the same core
// for every form; "env" appears only when at least one row has a name.
JSONOut serverObject(const MCPBManifest& manifest)
{
    Pairs config { { "command", JSONOut::s(manifest.command) }, { "args", textArray(manifest.args) } };
    Pairs env;
    for (const MCPBEnvVar& row : manifest.env) {
        // A row without a name is one still being filled in, and it has no key to be written
        // under.
        if (!row.name.empty())
            env.push_back({ row.name, JSONOut::s(row.value) });
    }
    if (!env.empty())
        config.push_back({ "env", JSONOut::o(std::move(env)) });
    return JSONOut::o({
        { "type", JSONOut::s(std::string(manifest.serverType.rawValue())) },
        { "entry_point", JSONOut::s(manifest.entryPoint) },
        { "mcp_config", JSONOut::o(std::move(config)) },
    });
}

// Gives nothing, not an empty array, when no tool has a name, so that manifestJSON leaves the
// "tools" key out.
std::optional<JSONOut> toolsArray(const std::vector<MCPBTool>& tools)
{
    std::vector<JSONOut> elements;
    for (const MCPBTool& tool : tools) {
        if (tool.name.empty())
            continue;
        Pairs pairs { { "name", JSONOut::s(tool.name) } };
        addIfGiven(pairs, "description", tool.description);
        elements.push_back(JSONOut::o(std::move(pairs)));
    }
    if (elements.empty())
        return std::nullopt;
    return JSONOut::a(std::move(elements));
}

// Gives nothing when there is no version, platform or runtime to write, and the whole key is then
// left out.
std::optional<JSONOut> compatibilityObject(const MCPBManifest& manifest)
{
    Pairs pairs;
    addIfGiven(pairs, "claude_desktop", manifest.claudeDesktopVersion);
    if (!manifest.platforms.empty())
        pairs.push_back({ "platforms", textArray(manifest.platforms) });
    Pairs runtimes;
    // Only the runtime that belongs to the server type is written. A form switched from Python to
    // Node.js still holds its pythonVersion, but the file gets nodeVersion alone. uv servers run
    // Python and share its field.
    const MCPBServerType type = manifest.serverType;
    if (type == MCPBServerType::python || type == MCPBServerType::uv)
        addIfGiven(runtimes, "python", manifest.pythonVersion);
    if (type == MCPBServerType::node)
        addIfGiven(runtimes, "node", manifest.nodeVersion);
    if (!runtimes.empty())
        pairs.push_back({ "runtimes", JSONOut::o(std::move(runtimes)) });
    if (pairs.empty())
        return std::nullopt;
    return JSONOut::o(std::move(pairs));
}

// Reading: members of the wrong type count as absent.

const Tree* member(const Tree& object, std::string_view key)
{
    // The reading helpers below all look members up through here, so a value that isn't an object
    // acts like one without members, and callers need not test for it first.
    return object.pairs() ? object[key] : nullptr;
}

// `otherwise` stands in only for an absent member or one that isn't text. An empty text in the
// file is kept: "version": "" reads as empty, not as 1.0.0.
std::string textOr(const Tree& object, std::string_view key, std::string otherwise = {})
{
    const Tree* value = member(object, key);
    const std::string* text = value ? value->stringValue() : nullptr;
    return text ? *text : otherwise;
}

// Only the JSON value true counts; "true" and 1 read as false. The kind is tested first because
// the value behind boolValue is used without a further check.
bool flag(const Tree& object, std::string_view key)
{
    const Tree* value = member(object, key);
    return value && value->kind() == Tree::Kind::boolean && *value->boolValue();
}

// A container member: the object itself, or an empty object when absent or not an object.
const Tree& objectOrEmpty(const Tree& object, std::string_view key)
{
    // Being static, this object outlives each call, so a reference to it stays good. A reference
    // to a real member is good only while the tree lives.
    static const Tree empty = Tree::object({});
    const Tree* value = member(object, key);
    return value && value->pairs() ? *value : empty;
}

// An array whose every element is a text; anything else gives the empty list.
std::vector<std::string> texts(const Tree& object, std::string_view key)
{
    const Tree* value = member(object, key);
    const Tree::Array* elements = value ? value->arrayValue() : nullptr;
    if (!elements)
        return {};
    std::vector<std::string> out;
    // One wrong element empties the whole list: ["a", 1] gives nothing at all, not just "a".
    for (const Tree& element : *elements) {
        if (!element.stringValue())
            return {};
        out.push_back(*element.stringValue());
    }
    return out;
}

// The finite value of a JSON number member.
std::optional<double> number(const Tree& object, std::string_view key)
{
    const Tree* value = member(object, key);
    if (!value || value->kind() != Tree::Kind::number)
        return std::nullopt;
    const std::optional<double> read = value->doubleValue();
    if (!read || !std::isfinite(*read))
        return std::nullopt;
    return read;
}

// The members of an object member whose every value passes `accept`, each key once (the last
// one of a repeated key wins, as JSON readers commonly do), sorted by key in code-point order.
template <typename Accept> std::vector<const Tree::Pair*> uniformMembers(const Tree& object, std::string_view key, Accept accept)
{
    // The result points into the tree and copies nothing, so it must not be used after the tree is
    // gone.
    const Tree* value = member(object, key);
    const Tree::Object* pairs = value ? value->pairs() : nullptr;
    if (!pairs)
        return {};
    std::vector<const Tree::Pair*> out;
    for (const Tree::Pair& pair : *pairs) {
        // Runs before repeats are merged, so even a value that a later repeat would replace can
        // empty the result.
        if (!accept(pair.value))
            return {};
        // A repeat replaces the pointer in place: B=1, A=2, B=3 leaves B=3 and A=2, which the sort
        // below turns into A, B.
        const auto known = std::find_if(out.begin(), out.end(), [&pair](const Tree::Pair* p) { return p->key == pair.key; });
        if (known != out.end())
            *known = &pair;
        else
            out.push_back(&pair);
    }
    // Comparing UTF-8 byte by byte gives code-point order. Variables and settings that were read
    // therefore come in key order, not in the order of the file.
    std::stable_sort(out.begin(), out.end(), [](const Tree::Pair* a, const Tree::Pair* b) { return a->key < b->key; });
    return out;
}

// The top-level keys that parse() doesn't list as unsupported. Support for a new key needs an
// entry here as well, or the export form will warn that the bundle drops it. "$schema",
// "manifest_version" and "dxt_version" are accepted although the form doesn't hold them; the
// writer works the manifest version out afresh. The array size must follow the number of entries.
constexpr std::array<std::string_view, 21> knownKeys = { "$schema", "manifest_version", "dxt_version", "name",
    "display_name", "version", "description", "long_description", "author", "homepage", "documentation", "support",
    "icon", "server", "tools", "tools_generated", "keywords", "license", "privacy_policies", "compatibility",
    "user_config" };

}  // namespace

// The order of the steps is the order of the keys in the file, so moving one changes the bytes.
// Name, version, description, author and server are written even when empty, and nothing is
// checked here; finding gaps is the work of validate.
std::string MCPBManifest::manifestJSON() const
{
    Pairs pairs;
    pairs.push_back({ "manifest_version", JSONOut::s(manifestVersion()) });
    pairs.push_back({ "name", JSONOut::s(name) });
    addIfGiven(pairs, "display_name", displayName);
    pairs.push_back({ "version", JSONOut::s(version) });
    pairs.push_back({ "description", JSONOut::s(description) });
    addIfGiven(pairs, "long_description", longDescription);
    Pairs author { { "name", JSONOut::s(authorName) } };
    addIfGiven(author, "email", authorEmail);
    addIfGiven(author, "url", authorURL);
    pairs.push_back({ "author", JSONOut::o(std::move(author)) });
    addIfGiven(pairs, "homepage", homepage);
    addIfGiven(pairs, "documentation", documentation);
    addIfGiven(pairs, "support", support);
    addIfGiven(pairs, "icon", icon);
    pairs.push_back({ "server", serverObject(*this) });
    if (std::optional<JSONOut> toolList = toolsArray(tools))
        pairs.push_back({ "tools", std::move(*toolList) });
    // False is left out, and flag() reads the absent key as false again.
    if (toolsGenerated)
        pairs.push_back({ "tools_generated", JSONOut::b(true) });
    if (!keywords.empty())
        pairs.push_back({ "keywords", textArray(keywords) });
    addIfGiven(pairs, "license", license);
    if (!privacyPolicies.empty())
        pairs.push_back({ "privacy_policies", textArray(privacyPolicies) });
    if (std::optional<JSONOut> compatibility = compatibilityObject(*this))
        pairs.push_back({ "compatibility", std::move(*compatibility) });
    if (!settings.empty()) {
        Pairs userConfig;
        // Settings keep the order of the form here; only reading sorts them by key.
        for (const MCPBSetting& setting : settings)
            userConfig.push_back({ setting.key, setting.manifestEntry() });
        pairs.push_back({ "user_config", JSONOut::o(std::move(userConfig)) });
    }
    return JSONOut::o(std::move(pairs)).pretty(0) + "\n";
}

JSONOut MCPBSetting::manifestEntry() const
{
    Pairs pairs {
        { "type", JSONOut::s(std::string(type.rawValue())) },
        { "title", JSONOut::s(title) },
        { "description", JSONOut::s(description) },
    };
    if (required)
        pairs.push_back({ "required", JSONOut::b(true) });
    // The form keeps both ticks when the type changes, so each is written only for the types it
    // fits: a number setting with `sensitive` set gets neither. No type allows both, hence the
    // else.
    if (sensitive && type == MCPBSettingType::string)
        pairs.push_back({ "sensitive", JSONOut::b(true) });
    else if (multiple && (type == MCPBSettingType::directory || type == MCPBSettingType::file))
        pairs.push_back({ "multiple", JSONOut::b(true) });
    // A default that doesn't fit the type is left out without notice here; validate is what
    // reports it.
    if (std::optional<JSONOut> value = defaultJSON())
        pairs.push_back({ "default", std::move(*value) });
    if (type == MCPBSettingType::number) {
        // A bound that is not finite has no JSON form; it is left out rather than written as null.
        if (min && std::isfinite(*min))
            pairs.push_back({ "min", JSONOut::n(*min) });
        if (max && std::isfinite(*max))
            pairs.push_back({ "max", JSONOut::n(*max) });
    }
    return JSONOut::o(std::move(pairs));
}

std::optional<JSONOut> MCPBSetting::defaultJSON() const
{
    // Decides whether there is a default at all; a text of spaces and line breaks alone counts as
    // none.
    const std::string_view trimmed = text::trimWhitespaceAndNewlines(defaultValue);
    if (trimmed.empty())
        return std::nullopt;
    switch (type.value) {
    case MCPBSettingType::string:
        // Writes the text as typed, not the trimmed one, because spaces around a string value may
        // matter to the server.
        return JSONOut::s(defaultValue);
    case MCPBSettingType::number: {
        const std::optional<double> value = readDouble(trimmed);
        if (!value || !std::isfinite(*value))
            return std::nullopt;
        return JSONOut::n(*value);
    }
    case MCPBSettingType::boolean: {
        // Several common words are taken in any letter case: "Yes" and " on " give true, "OFF"
        // gives false, and "maybe" gives nothing.
        const std::string word = text::lowercased(trimmed);
        if (word == "true" || word == "yes" || word == "on" || word == "1")
            return JSONOut::b(true);
        if (word == "false" || word == "no" || word == "off" || word == "0")
            return JSONOut::b(false);
        return std::nullopt;
    }
    case MCPBSettingType::directory:
    case MCPBSettingType::file:
        break;
    }
    // For one folder or file the whole trimmed text is the path.
    if (!multiple)
        return JSONOut::s(std::string(trimmed));
    // Several paths become an array with one trimmed element per line, so "/a" and " /b" on two
    // lines give ["/a", "/b"]. A single path is still written as an array.
    std::vector<JSONOut> paths;
    for (const std::string_view line : BundleText::splitLines(trimmed))
        paths.push_back(JSONOut::s(std::string(text::trimWhitespace(line))));
    return JSONOut::a(std::move(paths));
}

// Starts from the default constructor for a fresh id, so two readings of the same entry don't
// compare equal. No member is required: what is absent or of the wrong type gets an empty or false
// value.
MCPBSetting::MCPBSetting(std::string key, const Tree& entry) : MCPBSetting()
{
    this->key = std::move(key);
    // An unknown or absent type becomes string, the type that takes any default text.
    type = MCPBSettingType::fromRawValue(textOr(entry, "type")).value_or(MCPBSettingType::string);
    title = textOr(entry, "title");
    description = textOr(entry, "description");
    required = flag(entry, "required");
    sensitive = flag(entry, "sensitive");
    multiple = flag(entry, "multiple");
    // Turns the JSON default back into the text the form edits, the reverse of defaultJSON. Null
    // or an object leaves the text empty.
    if (const Tree* value = member(entry, "default")) {
        if (const Tree::Array* elements = value->arrayValue()) {
            const bool allTexts = std::all_of(elements->begin(), elements->end(), [](const Tree& e) { return e.stringValue(); });
            // ["/a", "/b"] becomes two lines, the layout defaultJSON splits again. With `allTexts`
            // in the condition, an array with any other element adds nothing, rather than a part
            // of its paths.
            for (std::size_t index = 0; allTexts && index < elements->size(); ++index)
                defaultValue += (index > 0 ? "\n" : "") + *(*elements)[index].stringValue();
        } else if (value->kind() == Tree::Kind::boolean) {
            defaultValue = *value->boolValue() ? "true" : "false";
        } else if (value->kind() == Tree::Kind::number) {
            const std::optional<double> read = value->doubleValue();
            // A finite number is written in the tree's own number format; otherwise the literal
            // stays as it stood in the file, so that the user can see it and correct it.
            defaultValue = read && std::isfinite(*read) ? Tree::numberText(*read) : *value->numberLiteral();
        } else if (const std::string* text = value->stringValue()) {
            defaultValue = *text;
        }
    }
    // Bounds are read for every type, though manifestEntry writes them for number settings only.
    min = number(entry, "min");
    max = number(entry, "max");
}

// Gives nothing only for bytes that aren't UTF-8, aren't JSON or hold no object at the top, such
// as [1]. Past that point nothing fails: unfit members count as absent, so that a flawed manifest
// can still be opened and corrected.
std::optional<MCPBManifest> MCPBManifest::parse(std::string_view bytes)
{
    if (!isValidUTF8(bytes))
        return std::nullopt;  // JSON text is UTF-8 (RFC 8259 section 8.1)
    Tree root;
    try {
        root = Tree::parseJSON(bytes);
    } catch (const ParseError&) {
        return std::nullopt;
    }
    if (!root.pairs())
        return std::nullopt;

    MCPBManifest manifest;
    manifest.name = textOr(root, "name");
    manifest.displayName = textOr(root, "display_name");
    manifest.version = textOr(root, "version", "1.0.0");
    manifest.description = textOr(root, "description");
    manifest.longDescription = textOr(root, "long_description");
    manifest.homepage = textOr(root, "homepage");
    manifest.documentation = textOr(root, "documentation");
    manifest.support = textOr(root, "support");
    manifest.license = textOr(root, "license");
    manifest.icon = textOr(root, "icon");
    // An author given as plain text is no object, so all three fields stay empty.
    const Tree& author = objectOrEmpty(root, "author");
    manifest.authorName = textOr(author, "name");
    manifest.authorEmail = textOr(author, "email");
    manifest.authorURL = textOr(author, "url");
    manifest.keywords = texts(root, "keywords");
    manifest.privacyPolicies = texts(root, "privacy_policies");
    manifest.toolsGenerated = flag(root, "tools_generated");

    if (const Tree* tools = member(root, "tools"); tools && tools->arrayValue()) {
        const Tree::Array& elements = *tools->arrayValue();
        // One element that isn't an object drops the whole list, while an object without a text
        // name is only skipped itself.
        if (std::all_of(elements.begin(), elements.end(), [](const Tree& e) { return e.pairs() != nullptr; })) {
            for (const Tree& element : elements) {
                const Tree* toolName = element["name"];
                if (toolName && toolName->stringValue())
                    manifest.tools.emplace_back(*toolName->stringValue(), textOr(element, "description"));
            }
        }
    }

    const Tree& server = objectOrEmpty(root, "server");
    // An unknown or absent type falls back to node, the same as a new form has.
    manifest.serverType = MCPBServerType::fromRawValue(textOr(server, "type")).value_or(MCPBServerType::node);
    manifest.entryPoint = textOr(server, "entry_point");
    // `server` may itself be the shared empty object; the lookup then gives that empty object
    // again, and the command and arguments stay empty.
    const Tree& config = objectOrEmpty(server, "mcp_config");
    manifest.command = textOr(config, "command");
    manifest.args = texts(config, "args");
    for (const Tree::Pair* pair : uniformMembers(config, "env", [](const Tree& v) { return v.stringValue() != nullptr; }))
        manifest.env.emplace_back(pair->key, *pair->value.stringValue());

    const Tree& compatibility = objectOrEmpty(root, "compatibility");
    manifest.platforms = texts(compatibility, "platforms");
    manifest.claudeDesktopVersion = textOr(compatibility, "claude_desktop");
    // Both versions are read whatever the server type is, so switching the type in the form finds
    // them in place. One value that isn't text drops them both.
    const auto runtimes = uniformMembers(compatibility, "runtimes", [](const Tree& v) { return v.stringValue() != nullptr; });
    for (const Tree::Pair* pair : runtimes) {
        if (pair->key == "node")
            manifest.nodeVersion = *pair->value.stringValue();
        else if (pair->key == "python")
            manifest.pythonVersion = *pair->value.stringValue();
    }

    // One member that isn't an object leaves the form without settings, by the rule in
    // uniformMembers.
    for (const Tree::Pair* pair : uniformMembers(root, "user_config", [](const Tree& v) { return v.pairs() != nullptr; }))
        manifest.settings.emplace_back(pair->key, pair->value);

    // Looks at the top level only; unknown keys inside "server" or "author" are not listed. A
    // repeated key is listed once, and the sort below makes the list independent of the order in
    // the file.
    for (const Tree::Pair& pair : *root.pairs()) {
        const bool known = std::find(knownKeys.begin(), knownKeys.end(), pair.key) != knownKeys.end();
        if (!known && std::find(manifest.unsupportedFields.begin(), manifest.unsupportedFields.end(), pair.key)
                == manifest.unsupportedFields.end())
            manifest.unsupportedFields.push_back(pair.key);
    }
    std::sort(manifest.unsupportedFields.begin(), manifest.unsupportedFields.end());
    return manifest;
}

}  // namespace vellumbry
