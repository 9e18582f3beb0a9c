/*
 * Replaces {{name}} references in a text, looking names up in layered variables or making fresh
 * values for the dynamic names. The public resolve sets a size limit and hands over to
 * resolveInto, which appends to one shared output and calls itself for the value of each reference
 * it finds. forEachReference is the single scanner beneath resolving and listing names, so both
 * agree on what a reference is. Nothing here changes the scope.
 */
#include "building/Interpolator.h"

#include "base/UnicodeText.h"
#include "building/BuildError.h"
#include "building/TextRules.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace vellumbry {

namespace {

    constexpr std::string_view opening = "{{";
    constexpr std::string_view closing = "}}";
    constexpr int maxDepth = 6;

    // Calls `visit(name, start, end)` for each reference, where [start, end) spans its braces;
    // stops at a "{{" without a "}}" after it.
    template <typename Visit> void forEachReference(std::string_view text, Visit visit)
    {
        std::size_t position = 0;
        while (true) {
            const std::size_t open = text.find(opening, position);
            if (open == std::string_view::npos)
                return;
            // The search starts after the opening braces and takes the first closing pair, so
            // references don't nest: "{{a{{b}}" is one reference with the name "a{{b".
            const std::size_t close = text.find(closing, open + opening.size());
            if (close == std::string_view::npos)
                return;
            const std::string_view inner = text.substr(open + opening.size(), close - open - opening.size());
            visit(text::trimWhitespace(inner), open, close + closing.size());
            position = close + closing.size();
        }
    }

    // The key of the layer equal to the name: exact, or canonically equivalent for non-ASCII names.
    const std::string* find(const VariableScope::Layer& layer, std::string_view name)
    {
        if (const auto exact = layer.find(name); exact != layer.end())
            return &exact->second;
        // An ASCII name is matched exactly or not at all, which spares ordinary names the scan
        // below.
        if (isASCII(name))
            return nullptr;
        // The map's order is by bytes and can't find an equivalent spelling, so the non-ASCII keys
        // are tried in turn: "é" as one code point can meet a key holding "e" and a combining
        // accent.
        for (const auto& [key, value] : layer) {
            if (!isASCII(key) && textEquals(key, name))
                return &value;
        }
        return nullptr;
    }

}  // namespace

VariableScope::Layer VariableScope::values(const std::vector<Variable>& variables)
{
    Layer layer;
    for (const Variable& variable : variables) {
        // Dropping unnamed variables keeps "{{}}" from finding a value in this layer.
        if (!variable.enabled || variable.name.empty())
            continue;
        layer.insert_or_assign(variable.name, variable.value);
    }
    return layer;
}

const std::string* VariableScope::lookup(std::string_view name) const
{
    for (const Layer& layer : layers) {
        if (const std::string* value = find(layer, name))
            return value;
    }
    return nullptr;
}

VariableScope::Layer VariableScope::flattened() const
{
    Layer merged;
    // Runs from the last layer to the first, so that earlier layers overwrite later ones as lookup
    // prefers them: with x = 1 in the first layer and x = 2 in the second, 2 is written, then 1.
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
        for (const auto& [name, value] : *layer)
            merged.insert_or_assign(name, value);
    }
    return merged;
}

Interpolator::Interpolator(VariableScope scope, DynamicValues dynamic)
    : scope_(std::move(scope))
    , dynamic_(std::move(dynamic))
{
}

bool Interpolator::isDynamicName(std::string_view name)
{
    return std::find(dynamicNames.begin(), dynamicNames.end(), name) != dynamicNames.end();
}

// A name handled here must also stand in dynamicNames: resolveInto asks this method, but
// unresolvedNames asks that list, so as not to make a value just to test a name.
std::optional<std::string> Interpolator::dynamicValue(std::string_view name) const
{
    if (name == "$timestamp") {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(dynamic_.now().time_since_epoch());
        return std::to_string(seconds.count());
    }
    if (name == "$isoTimestamp")
        return isoTimestamp(dynamic_.now());
    if (name == "$randomUUID" || name == "$guid")
        return text::lowercased(dynamic_.uuid().text());
    if (name == "$randomInt")
        return std::to_string(dynamic_.randomInt());
    return std::nullopt;
}

std::string Interpolator::resolve(std::string_view text, int depth) const
{
    if (depth >= maxDepth || text.find(opening) == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    // The limit is fixed once from the outermost text and holds for the whole output: a text of 10
    // bytes may grow to 16,777,226.
    resolveInto(out, text, depth, text.size() + maxExpansion, {});
    return out;
}

void Interpolator::resolveInto(
    std::string& out, std::string_view text, int depth, std::size_t limit, std::string_view outerName) const
{
    // Depth is what ends a cycle. When a has the value "{{a}}", the sixth value put in is appended
    // as it stands, and the result is "{{a}}".
    if (depth >= maxDepth || text.find(opening) == std::string_view::npos) {
        out.append(text);
        return;
    }
    std::size_t copied = 0;
    forEachReference(text, [&](std::string_view name, std::size_t start, std::size_t end) {
        out.append(text.substr(copied, start - copied));
        copied = end;
        // An error names the reference in the outermost text, not one buried in a variable's
        // value.
        const std::string_view reportedName = depth == 0 ? name : outerName;
        std::optional<std::string> dynamic;
        if (name.starts_with('$'))
            dynamic = dynamicValue(name);
        // A dynamic value wins over a variable of the same name; a "$" name that isn't dynamic can
        // still be a variable.
        const std::string* value = dynamic ? &*dynamic : scope_.lookup(name);
        if (!value) {
            out.append(text.substr(start, end - start));
            return;
        }
        resolveInto(out, *value, depth + 1, limit, reportedName);
        // Checked after each reference on every level, so values that multiply through several
        // references are stopped while they grow, not once they are complete.
        if (out.size() > limit)
            throw BuildError(BuildError::Kind::expansionTooLarge, std::string(reportedName));
    });
    out.append(text.substr(copied));
}

std::string Interpolator::resolve(std::string_view text, std::vector<std::string>& unresolved) const
{
    // The names are gathered before resolving, so the caller has them even when resolve throws.
    for (std::string& name : unresolvedNames(text)) {
        if (std::find(unresolved.begin(), unresolved.end(), name) == unresolved.end())
            unresolved.push_back(std::move(name));
    }
    return resolve(text);
}

std::vector<std::string> Interpolator::names(std::string_view text)
{
    std::vector<std::string> names;
    forEachReference(text, [&](std::string_view name, std::size_t, std::size_t) {
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.emplace_back(name);
    });
    return names;
}

std::vector<std::string> Interpolator::unresolvedNames(std::string_view text) const
{
    // Looks at the text's own references, not at those inside values: if a is "{{b}}" and b is
    // unknown, "{{a}}" reports nothing.
    std::vector<std::string> unresolved;
    for (std::string& name : names(text)) {
        const bool dynamic = name.starts_with('$') && isDynamicName(name);
        if (!dynamic && !scope_.lookup(name))
            unresolved.push_back(std::move(name));
    }
    return unresolved;
}

bool Interpolator::isSoleReference(std::string_view text)
{
    const std::string_view trimmed = text::trimWhitespace(text);
    if (trimmed.size() < opening.size() + closing.size() || !trimmed.starts_with(opening) || !trimmed.ends_with(closing))
        return false;
    if (names(trimmed).size() != 1)
        return false;
    const std::string_view inner = trimmed.substr(opening.size(), trimmed.size() - opening.size() - closing.size());
    // names lists a repeated name once, so "{{a}}{{a}}" passes the count above; the second opening
    // in "a}}{{a" gives it away.
    return inner.find(opening) == std::string_view::npos;
}

std::string isoTimestamp(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    // floor, unlike a cast, rounds down before 1970 too, which keeps the time of day from going
    // negative: 250 ms before the epoch gives 1969-12-31T23:59:59.750Z.
    const auto milliseconds = floor<std::chrono::milliseconds>(time);
    const auto day = floor<days>(milliseconds);
    const year_month_day date { day };
    const hh_mm_ss clock { milliseconds - day };
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
        static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()),
        static_cast<int>(clock.subseconds().count()));
    return buffer;
}

}  // namespace vellumbry
