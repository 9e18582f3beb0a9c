/*
 * Moves secret values between environment rows and a map keyed by row id, so that a rename during
 * editing does not part a row from its secret. load goes from stored names to row ids, and wanted
 * goes back from ids to names. In between, makeSecretLookingSecret and setSecret change a row's
 * flag and its value's place together.
 */
#include "EnvironmentDraft.h"

#include "building/SecretScrubber.h"

#include <algorithm>

namespace vellumbry::app::EnvironmentDraft {

SecretValues load(const APIEnvironment& environment, const Stored& stored)
{
    SecretValues values;
    for (const Variable& variable : environment.variables) {
        if (!variable.secret)
            continue;
        const auto found = stored.find(variable.name);
        // Secret rows that share a name each start with the same stored value.
        values.emplace(variable.id, found == stored.end() ? std::string() : found->second);
    }
    return values;
}

std::vector<std::string> makeSecretLookingSecret(APIEnvironment& draft, SecretValues& values)
{
    std::vector<std::string> moved;
    for (Variable& variable : draft.variables) {
        if (variable.secret || !SecretScrubber::looksSecret(variable.name)
            || !SecretScrubber::isLiteral(variable.value))
            continue;
        values[variable.id] = variable.value;
        variable.value.clear();
        variable.secret = true;
        moved.push_back(variable.name);
    }
    return moved;
}

Stored wanted(const APIEnvironment& draft, const SecretValues& values)
{
    Stored result;
    for (const Variable& variable : draft.variables) {
        // An empty value never enters the result, so it does not claim the name: rows "token" with
        // "" and then "token" with "abc" give "abc".
        if (!variable.secret || variable.name.empty() || result.contains(variable.name))
            continue;
        const auto found = values.find(variable.id);
        if (found != values.end() && !found->second.empty())
            result.emplace(variable.name, found->second);
    }
    return result;
}

void setSecret(APIEnvironment& draft, SecretValues& values, const UUID& row, bool secret)
{
    for (Variable& variable : draft.variables) {
        // A row already in the wanted state is passed over; otherwise a secret row made secret
        // again would overwrite its kept value with its own empty one.
        if (variable.id != row || variable.secret == secret)
            continue;
        if (secret) {
            values[row] = variable.value;
            variable.value.clear();
        } else {
            const auto found = values.find(row);
            variable.value = found == values.end() ? std::string() : found->second;
            values.erase(row);
        }
        variable.secret = secret;
    }
}

Variable newRow(bool secret)
{
    Variable row;
    row.secret = secret;
    return row;
}

} // namespace vellumbry::app::EnvironmentDraft
