/*
 * Replaces known secret values in log text with a mask. Every way of building a masking ends in
 * add for each value and then one sort, and masked relies on that order when it runs the
 * replacements one after another.
 */
#include "mcp/MCPLogMasking.h"

#include "building/SecretScrubber.h"
#include "building/TextRules.h"
#include "building/URLText.h"

#include <algorithm>
#include <utility>

namespace vellumbry {

MCPLogMasking::MCPLogMasking(const std::vector<std::string>& secretValues)
{
    for (const std::string& value : secretValues)
        add(value);
    sortLongestFirst();
}

MCPLogMasking MCPLogMasking::adding(const std::vector<std::string>& secretValues) const
{
    MCPLogMasking result = *this;
    for (const std::string& value : secretValues)
        result.add(value);
    // Needed again because a new value may be longer than those already held.
    result.sortLongestFirst();
    return result;
}

void MCPLogMasking::add(const std::string& value)
{
    if (value.empty())
        return;
    // The surrounding quotes are cut off, since a secret may stand in the middle of a longer JSON
    // string. The value a"b is thus also looked for as a\"b.
    const std::string quoted = Tree::quotedJSON(value);
    for (std::string form : { value, quoted.substr(1, quoted.size() - 2), URLText::percentEncoded(value),
             URLText::formEncoded(value) }) {
        // A value without special characters looks the same in several forms and is stored once.
        if (std::find(forms_.begin(), forms_.end(), form) == forms_.end())
            forms_.push_back(std::move(form));
    }
}

// With the secrets "abc" and "abcd", replacing "abc" first would leave the "d" of the longer one
// readable.
void MCPLogMasking::sortLongestFirst()
{
    std::stable_sort(
        forms_.begin(), forms_.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

MCPLogMasking MCPLogMasking::forContext(
    const SendContext& context, const std::vector<std::string>& environmentSecretNames)
{
    std::vector<std::string> values;
    for (const auto& [name, value] : context.secrets)
        values.push_back(value);
    for (const std::string& name : environmentSecretNames) {
        // A name that the environment doesn't hold is skipped.
        const auto found = context.environment.find(name);
        if (found != context.environment.end())
            values.push_back(found->second);
    }
    return MCPLogMasking(values);
}

std::string MCPLogMasking::masked(std::string_view text) const
{
    std::string result(text);
    for (const std::string& form : forms_)
        result = text::replacingAll(result, form, SecretScrubber::mask);
    return result;
}

// Works on its own copy of the entry; id, date and direction stay as they were.
MCPLogEntry MCPLogMasking::masked(MCPLogEntry entry) const
{
    entry.text = masked(entry.text);
    entry.summary = masked(entry.summary);
    return entry;
}

} // namespace vellumbry
