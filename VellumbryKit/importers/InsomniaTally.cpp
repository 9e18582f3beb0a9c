/*
 * Turns the counts and names gathered during an import into sentences for the user, and applies
 * the script rule that feeds one of those counts. Conversion steps add to the tally as they go, so
 * the notes are complete only when they are asked for after the last step.
 */
#include "importers/InsomniaTally.h"

#include "building/TextRules.h"

namespace vellumbry::Insomnia {

namespace {

// The separator goes in front of a name once there is text before it, so "a" and "b" give "a, b"
// and a single name gets none.
std::string joined(const std::vector<std::string>& names, std::string_view separator)
{
    std::string out;
    for (const std::string& name : names) {
        if (!out.empty())
            out += separator;
        out += name;
    }
    return out;
}

// White space is trimmed for the test alone; the script is returned with its own indentation and
// line breaks.
std::string kept(const std::optional<std::string>& script, Tally& tally)
{
    if (!script || text::trimWhitespaceAndNewlines(*script).empty())
        return {};
    ++tally.scriptCount;
    return *script;
}

} // namespace

std::vector<std::string> Tally::allNotes() const
{
    // Works on a copy, so the tally is unchanged and asking twice doesn't double the notes.
    std::vector<std::string> all = notes;
    if (grpcCount >= 1) {
        all.push_back(std::to_string(grpcCount)
            + (grpcCount == 1 ? " gRPC request was skipped (Vellumbry doesn\u2019t send gRPC)."
                              : " gRPC requests were skipped (Vellumbry doesn\u2019t send gRPC)."));
    }
    if (unitTestCount >= 1) {
        all.push_back("Insomnia\u2019s unit tests (" + std::to_string(unitTestCount)
            + ") were skipped. Write them as tests on each request.");
    }
    if (templateTagCount >= 1) {
        all.push_back(std::to_string(templateTagCount)
            + (templateTagCount == 1 ? " template tag ({% \u2026 %}, like response or prompt) was kept as text; "
                                       "replace it with a value or a variable."
                                     : " template tags ({% \u2026 %}, like response or prompt) were kept as text; "
                                       "replace them with a value or a variable."));
    }
    if (scriptCount >= 1) {
        all.push_back(std::to_string(scriptCount) + (scriptCount == 1 ? " script" : " scripts")
            + " came across. Vellumbry runs insomnia.test, expect, environment and response as Postman\u2019s pm "
              "does; insomnia.sendRequest and require don\u2019t run. Check them.");
    }
    if (cookieCount >= 1) {
        all.push_back(std::to_string(cookieCount)
            + (cookieCount == 1 ? " cookie in Insomnia\u2019s cookie jar wasn\u2019t imported."
                                : " cookies in Insomnia\u2019s cookie jar weren\u2019t imported."));
    }
    if (hasDesignDocument)
        all.emplace_back(
            "The design document isn\u2019t imported. In Insomnia, export it as OpenAPI and use Import > OpenAPI.");
    // The note gives no number, so one server and several read the same.
    if (mockServerCount >= 1)
        all.emplace_back("Mock servers aren\u2019t imported.");
    // Names appear as often as they were recorded, in that order; nothing removes duplicates.
    if (!vaultSecretNames.empty()) {
        all.push_back("Insomnia doesn\u2019t export the values of vault secrets (" + joined(vaultSecretNames, ", ")
            + "). Type them again in the environment.");
    }
    return all;
}

Scripts scripts(
    const std::optional<std::string>& preRequest, const std::optional<std::string>& afterResponse, Tally& tally)
{
    Scripts result;
    // Both scripts count separately: a request with a script before and one after adds 2.
    result.beforeRequest = kept(preRequest, tally);
    result.afterResponse = kept(afterResponse, tally);
    return result;
}

} // namespace vellumbry::Insomnia
