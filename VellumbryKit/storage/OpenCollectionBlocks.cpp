/*
 * Turns the parts that OpenCollection files share (key/value rows, variables, auth and scripts)
 * into model values and back, and merges newly built mappings into the mapping a file already
 * holds. Reading passes a nullable tree down through member, so a missing parent arrives as
 * nullptr and ends in a default. Writing goes the other way: an absent optional stands for a key
 * to leave out, and compacting drops such pairs. Variables, and auth and script entries of an
 * unlisted type, carry their raw trees along so they can be written back as read.
 */
#include "storage/OpenCollectionBlocks.h"

#include "base/UnicodeText.h"

#include <algorithm>
#include <cmath>

namespace vellumbry::OpenCollection {

KeySet::KeySet(std::initializer_list<std::string_view> keys) : keys_(keys.begin(), keys.end()) { }

bool KeySet::contains(std::string_view key) const
{
    return std::any_of(keys_.begin(), keys_.end(), [&](const std::string& managed) { return textEquals(managed, key); });
}

// Builds a new set and leaves this one as it is, so a shared set can be extended. A key listed
// twice does no harm, since contains only asks whether some entry matches.
KeySet KeySet::with(std::initializer_list<std::string_view> keys) const
{
    std::vector<std::string> all = keys_;
    all.insert(all.end(), keys.begin(), keys.end());
    return KeySet(std::move(all));
}

// With source {a, x, b}, new mapping {a, c, b} and managed keys a, b and c, the first loop gives
// {a, x, b} with the new values of a and b, and the second puts c right after a: {a, c, x, b}.
Tree merge(const Tree& fresh, const Tree* source, const KeySet& managed)
{
    const Tree::Object* newPairs = fresh.pairs();
    const Tree::Object* oldPairs = source ? source->pairs() : nullptr;
    if (!newPairs || !oldPairs)
        return fresh;

    Tree::Object result;
    result.reserve(oldPairs->size() + newPairs->size());
    // The new mapping is asked first, so a key it holds is replaced even when the managed set does
    // not list it.
    for (const Tree::Pair& pair : *oldPairs) {
        if (const Tree* replacement = fresh[pair.key])
            result.push_back(Tree::Pair { pair.key, *replacement });
        else if (!managed.contains(pair.key))
            result.push_back(pair);
    }
    // Searches the result as it grows, so a key repeated in the new mapping is inserted once, with
    // its first value.
    const auto inResult = [&](std::string_view key) {
        return std::any_of(result.begin(), result.end(), [&](const Tree::Pair& pair) { return textEquals(pair.key, key); });
    };
    for (std::size_t index = 0; index < newPairs->size(); ++index) {
        const Tree::Pair& pair = (*newPairs)[index];
        if (inResult(pair.key))
            continue;
        // Right after the last pair of the result whose key comes earlier in the new mapping.
        const auto comesEarlier = [&](const Tree::Pair& placed) {
            for (std::size_t earlier = 0; earlier < index; ++earlier) {
                if (textEquals((*newPairs)[earlier].key, placed.key))
                    return true;
            }
            return false;
        };
        // The search runs backwards, and base() of a reverse iterator points just past the element
        // found, so the insert lands behind it. With no predecessor, base() of rend() is begin()
        // and the pair goes first. The search is repeated for each key because the insert
        // invalidates iterators, and because a key just placed can be the predecessor of the next:
        // {a, b, c} into {a, z} gives {a, b, c, z}.
        const auto predecessor = std::find_if(result.rbegin(), result.rend(), comesEarlier);
        result.insert(predecessor.base(), pair);
    }
    return Tree::object(std::move(result));
}

const Tree* member(const Tree* tree, std::string_view key)
{
    return tree ? (*tree)[key] : nullptr;
}

const Tree* fileMapping(const Tree* parent, std::string_view key)
{
    // One shared empty mapping, so the returned pointer stays valid after the call. A non-null
    // result tells managedMember that a file exists, and then a default value adds no key.
    static const Tree missing = Tree::object({});
    if (!parent)
        return nullptr;
    const Tree* found = member(parent, key);
    return found ? found : &missing;
}

std::optional<Tree> mergedMember(const Tree& fresh, const Tree* parent, std::string_view key, const KeySet& managed)
{
    const Tree* current = member(parent, key);
    Tree merged = merge(fresh, current, managed);
    // Keys of the user's that are not managed count here: an empty new mapping over {x: 1} still
    // yields {x: 1}, and the key stays. Over a mapping of managed keys alone nothing is left, and
    // the key goes.
    if (!merged.pairs() || !merged.pairs()->empty())
        return merged;
    if (current && (!current->pairs() || current->pairs()->empty()))
        return *current;
    return std::nullopt;
}

std::optional<std::string> optionalScalarText(const Tree* tree)
{
    return tree ? tree->scalarText() : std::nullopt;
}

std::string scalarText(const Tree* tree)
{
    return optionalScalarText(tree).value_or(std::string());
}

std::optional<bool> flag(const Tree* tree)
{
    return tree ? tree->boolValue() : std::nullopt;
}

bool isEnabled(const Tree* row)
{
    // A missing flag, or one with no boolean reading, is an empty optional, which is unequal to
    // true, so such a row counts as enabled.
    return flag(member(row, "disabled")) != true;
}

std::optional<double> finiteNumber(const Tree* tree)
{
    if (!tree)
        return std::nullopt;
    const std::optional<double> value = tree->doubleValue();
    // NaN is unequal even to itself, so letting it through would defeat the == comparisons that
    // decide whether the file's own value is kept.
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

const Tree::Array* sequence(const Tree* tree)
{
    return tree ? tree->arrayValue() : nullptr;
}

// Elements that are not scalars are skipped, so the result can be shorter than the sequence: [a,
// {b: 1}, c] gives a and c.
std::vector<std::string> scalarTexts(const Tree* tree)
{
    std::vector<std::string> texts;
    if (const Tree::Array* elements = sequence(tree)) {
        for (const Tree& element : *elements) {
            if (std::optional<std::string> text = element.scalarText())
                texts.push_back(std::move(*text));
        }
    }
    return texts;
}

Tree compacting(Pairs pairs)
{
    return Tree::objectCompacting(std::move(pairs));
}

std::optional<Tree> nonEmpty(Tree mapping)
{
    const Tree::Object* pairs = mapping.pairs();
    if (!pairs || pairs->empty())
        return std::nullopt;
    return mapping;
}

Tree stringSequence(const std::vector<std::string>& texts)
{
    Tree::Array elements;
    elements.reserve(texts.size());
    for (const std::string& text : texts)
        elements.push_back(Tree::string(text));
    return Tree::array(std::move(elements));
}

Tree numberTree(double value)
{
    return Tree::number(Tree::numberText(value));
}

// Key/value rows.

std::vector<KeyValue> readKeyValues(const Tree* tree)
{
    std::vector<KeyValue> rows;
    const Tree::Array* elements = sequence(tree);
    if (!elements)
        return rows;
    rows.reserve(elements->size());
    // Each element gives one row, even without a name or value, so the rows match the sequence in
    // number and order.
    for (const Tree& element : *elements) {
        rows.emplace_back(scalarText(element["name"]), scalarText(element["value"]), isEnabled(&element),
            descriptionText(element["description"]));
    }
    return rows;
}

// Just these four keys are written, so extra keys in a row last only while the caller keeps the
// source's whole sequence. "disabled" appears only when true, which matches isEnabled reading a
// missing flag as enabled.
Tree writeKeyValue(const KeyValue& row)
{
    return compacting({
        { "name", Tree::string(row.name) },
        { "value", Tree::string(row.value) },
        { "description", row.description ? std::optional(Tree::string(*row.description)) : std::nullopt },
        { "disabled", row.enabled ? std::nullopt : std::optional(Tree::boolean(true)) },
    });
}

std::optional<Tree> writeKeyValues(const std::vector<KeyValue>& rows)
{
    if (rows.empty())
        return std::nullopt;
    Tree::Array elements;
    elements.reserve(rows.size());
    for (const KeyValue& row : rows)
        elements.push_back(writeKeyValue(row));
    return Tree::array(std::move(elements));
}

// Accepts plain text or a mapping with the text under "content". Empty plain text counts as no
// description, while an empty "content" stays an empty text.
std::optional<std::string> descriptionText(const Tree* tree)
{
    if (!tree)
        return std::nullopt;
    if (tree->pairs())
        return optionalScalarText(member(tree, "content"));
    std::optional<std::string> text = tree->scalarText();
    if (!text || text->empty())
        return std::nullopt;
    return text;
}

std::string docsText(const Tree* tree)
{
    if (tree && tree->pairs())
        return scalarText(member(tree, "content"));
    return scalarText(tree);
}

// Variables.

std::vector<Variable> readVariables(const Tree* tree)
{
    std::vector<Variable> variables;
    if (const Tree::Array* elements = sequence(tree)) {
        variables.reserve(elements->size());
        for (const Tree& element : *elements)
            variables.push_back(readVariable(&element));
    }
    return variables;
}

std::optional<std::string> valueText(const Tree* tree)
{
    if (tree && tree->pairs())
        return optionalScalarText(member(tree, "data"));
    return optionalScalarText(tree);
}

namespace {

// A value may be a sequence of variants. The first mapping flagged as selected wins, else the
// first variant: [{value: a}, {selected: true, value: b}] gives b, and a without the flag.
std::string variableValue(const Tree* value)
{
    const Tree::Array* variants = sequence(value);
    if (!variants)
        return valueText(value).value_or(std::string());
    // Must come before the choice below, since front() of an empty vector is undefined.
    if (variants->empty())
        return {};
    const auto selected = std::find_if(variants->begin(), variants->end(),
        [](const Tree& variant) { return variant.pairs() && flag(variant["selected"]) == true; });
    const Tree& chosen = selected != variants->end() ? *selected : variants->front();
    return valueText(chosen["value"]).value_or(std::string());
}

}  // namespace

Variable readVariable(const Tree* tree)
{
    Variable variable;
    variable.name = scalarText(member(tree, "name"));
    variable.enabled = isEnabled(tree);
    variable.secret = flag(member(tree, "secret")) == true;
    // A secret's value stays empty in the model, whatever the file holds under "value".
    if (!variable.secret)
        variable.value = variableValue(member(tree, "value"));
    variable.raw = tree ? *tree : Tree();
    // Snapshots of what was read. writeVariable compares them with the current name and value to
    // tell whether the variable was edited.
    variable.rawName = variable.name;
    variable.rawValue = variable.value;
    return variable;
}

Tree writeVariable(const Variable& variable)
{
    // The raw tree is returned while name, value and both flags still agree with it; a missing
    // flag counts as false. This keeps variants and extra keys. After an edit the value is written
    // as one plain string, without the variants.
    if (variable.raw && variable.rawName && variable.rawValue && *variable.rawName == variable.name
        && *variable.rawValue == variable.value && flag(member(&*variable.raw, "disabled")).value_or(false) == !variable.enabled
        && flag(member(&*variable.raw, "secret")).value_or(false) == variable.secret)
        return *variable.raw;
    const std::optional<Tree> disabled = variable.enabled ? std::nullopt : std::optional(Tree::boolean(true));
    if (variable.secret)
        return compacting({ { "secret", Tree::boolean(true) }, { "name", Tree::string(variable.name) }, { "disabled", disabled } });
    return compacting({
        { "name", Tree::string(variable.name) }, { "value", Tree::string(variable.value) }, { "disabled", disabled } });
}

std::optional<Tree> writeVariables(const std::vector<Variable>& variables)
{
    if (variables.empty())
        return std::nullopt;
    Tree::Array elements;
    elements.reserve(variables.size());
    for (const Variable& variable : variables)
        elements.push_back(writeVariable(variable));
    return Tree::array(std::move(elements));
}

// Auth.

Auth readAuth(const Tree* tree)
{
    if (!tree)
        return Auth::none();
    if (!tree->pairs()) {
        const bool isWord = tree->kind() == Tree::Kind::string || tree->kind() == Tree::Kind::number;
        return isWord && tree->scalarText() == "inherit" ? Auth::inherit() : Auth::none();
    }
    const std::optional<std::string> type = optionalScalarText(member(tree, "type"));
    if (!type)
        return Auth::none();
    // Parameters may sit beside "type" or in a mapping named after it: {type: bearer, token: t}
    // and {type: bearer, bearer: {token: t}} read the same.
    const Tree* nested = member(tree, *type);
    const Tree* parameters = nested && nested->pairs() ? nested : tree;
    const auto text = [&](std::string_view key) { return scalarText(member(parameters, key)); };

    if (*type == "none")
        return Auth::none();
    if (*type == "inherit")
        return Auth::inherit();
    if (*type == "bearer")
        return Auth::bearer(text("token"));
    if (*type == "basic")
        return Auth::basic(text("username"), text("password"));
    if (*type == "digest") {
        Auth auth = Auth::basic(text("username"), text("password"));
        auth.mode = Auth::Mode::digest;
        return auth;
    }
    if (*type == "apikey") {
        const Auth::Placement placement = text("placement") == "query" ? Auth::Placement::query : Auth::Placement::header;
        return Auth::apikey(text("key"), text("value"), placement);
    }
    // Any other type keeps its whole tree, which writeAuth returns as it is.
    Auth auth = Auth::none();
    auth.mode = Auth::Mode::other;
    auth.raw = *tree;
    return auth;
}

std::optional<Tree> writeAuth(const Auth& auth)
{
    switch (auth.mode) {
    case Auth::Mode::inherit:
        return Tree::string("inherit");
    // Leaving the key out is enough, because readAuth reads a missing member as none.
    case Auth::Mode::none:
        return std::nullopt;
    case Auth::Mode::bearer:
        return compacting({ { "type", Tree::string("bearer") }, { "token", Tree::string(auth.token) } });
    case Auth::Mode::basic:
    case Auth::Mode::digest:
        return compacting({
            { "type", Tree::string(auth.mode == Auth::Mode::basic ? "basic" : "digest") },
            { "username", Tree::string(auth.username) },
            { "password", Tree::string(auth.password) },
        });
    case Auth::Mode::apikey:
        return compacting({
            { "type", Tree::string("apikey") },
            { "key", Tree::string(auth.key) },
            { "value", Tree::string(auth.value) },
            { "placement", Tree::string(auth.placement == Auth::Placement::query ? "query" : "header") },
        });
    case Auth::Mode::other:
        return auth.raw;
    }
    return std::nullopt;
}

std::optional<Tree> keptAuth(const Auth& auth, const Tree* sourceAuth)
{
    // An explicit {type: none} or a nested layout stays while it reads the same. Once a field
    // changes, writeAuth replaces it with the flat layout.
    if (sourceAuth && readAuth(sourceAuth) == auth)
        return *sourceAuth;
    return writeAuth(auth);
}

// Scripts.

Scripts readScripts(const Tree* tree)
{
    Scripts scripts;
    const Tree::Array* entries = sequence(tree);
    if (!entries)
        return scripts;
    for (const Tree& entry : *entries) {
        // An entry without a type matches none of the names below and so ends up in the other
        // entries.
        const std::optional<std::string> type = entry.pairs() ? optionalScalarText(entry["type"]) : std::nullopt;
        std::string* target = nullptr;
        if (type == "before-request")
            target = &scripts.beforeRequest;
        else if (type == "after-response")
            target = &scripts.afterResponse;
        else if (type == "tests")
            target = &scripts.tests;
        // Assigns rather than appends, so among entries of one type the last one's code counts.
        if (target)
            *target = scalarText(entry["code"]);
        else
            scripts.other.push_back(entry);
    }
    return scripts;
}

namespace {

bool isBlankScript(std::string_view text)
{
    return text.find_first_not_of(" \t\n\r\v\f") == std::string_view::npos;
}

}  // namespace

// Blank scripts are left out. The known types come first in fixed order, then the others as read,
// so a rewritten [custom, tests] becomes [tests, custom].
std::optional<Tree> writeScripts(const Scripts& scripts)
{
    Tree::Array entries;
    const std::pair<const char*, const std::string*> known[] {
        { "before-request", &scripts.beforeRequest },
        { "after-response", &scripts.afterResponse },
        { "tests", &scripts.tests },
    };
    for (const auto& [type, code] : known) {
        if (!isBlankScript(*code))
            entries.push_back(compacting({ { "type", Tree::string(type) }, { "code", Tree::string(*code) } }));
    }
    entries.insert(entries.end(), scripts.other.begin(), scripts.other.end());
    if (entries.empty())
        return std::nullopt;
    return Tree::array(std::move(entries));
}

}  // namespace vellumbry::OpenCollection
