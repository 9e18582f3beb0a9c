#include "AppModel.h"

#include "KeyringUndo.h"

#include "building/EnvironmentSecrets.h"
#include "building/SecretScrubber.h"
#include "model/FileNames.h"
#include "storage/CollectionFiles.h"

#include <algorithm>

namespace vellumbry::app {

namespace {

    // Where the environment's secrets are kept once it stands in the collection as given (in
    // place of the one with its id, or added).
    std::string scopeOnceSaved(const Workspace& workspace, const APIEnvironment& environment, const std::string& oldID)
    {
        std::vector<APIEnvironment> environments = workspace.collection().environments;
        const auto existing = std::find_if(environments.begin(), environments.end(),
            [&](const APIEnvironment& candidate) { return candidate.id == oldID; });
        if (existing != environments.end())
            *existing = environment;
        else
            environments.push_back(environment);
        return EnvironmentSecrets::scope(environments, environment.id, workspace.secretID());
    }

    // The name, made unique among the names of the collection's other environments.
    std::string uniqueName(const std::string& name, const Workspace& workspace, const std::string& ownID = {})
    {
        std::set<std::string> taken;
        for (const APIEnvironment& environment : workspace.collection().environments) {
            if (environment.id != ownID)
                taken.insert(environment.name);
        }
        return FileNames::unique(name, "", taken);
    }

}  // namespace

void AppModel::selectEnvironment(std::optional<std::string> id, Workspace& workspace)
{
    workspace.setEnvironmentID(std::move(id));
}

std::pair<AppModel::Values, std::string> AppModel::resolvedEnvironment(const Workspace& workspace) const
{
    const auto& environments = workspace.collection().environments;
    const auto chosen = std::find_if(environments.begin(), environments.end(),
        [&](const APIEnvironment& environment) { return environment.id == workspace.environmentID(); });
    if (chosen == environments.end())
        return {};
    const Values secrets = storedValues(environmentSecretScope(workspace, chosen->id));
    const auto session = workspace.sessionEnvironment().find(chosen->id);
    const SendContext::Values overrides = session == workspace.sessionEnvironment().end()
        ? SendContext::Values {}
        : SendContext::Values(session->second.begin(), session->second.end());
    const SendContext::Values resolved
        = resolvedValues(*chosen, SendContext::Values(secrets.begin(), secrets.end()), overrides);
    const Values values(resolved.begin(), resolved.end());
    return { values, chosen->name };
}

std::string AppModel::environmentSecretScope(const Workspace& workspace, const std::string& environmentID) const
{
    return EnvironmentSecrets::scope(workspace.collection().environments, environmentID, workspace.secretID());
}

std::string AppModel::newEnvironmentID(
    const std::string& name, const Workspace& workspace, const std::string& ownID) const
{
    std::set<std::string> taken;
    for (const APIEnvironment& environment : workspace.collection().environments) {
        if (environment.id != ownID)
            taken.insert(environment.id);
    }
    std::error_code error;
    for (std::filesystem::directory_iterator entry(workspace.root() / "environments", error), end;
         !error && entry != end; entry.increment(error)) {
        if (entry->path().filename() != ownID)
            taken.insert(entry->path().filename().string());
    }
    return FileNames::unique(FileNames::safeStem(name), ".yml", taken);
}

void AppModel::keepEnvironmentSecretsByName(Workspace& workspace)
{
    const APICollection& collection = workspace.collection();
    for (std::size_t index = 0; index < collection.environments.size(); ++index) {
        const APIEnvironment& environment = collection.environments[index];
        // Only secret variables have values in the keyring: the others cost it no look.
        if (std::none_of(environment.variables.begin(), environment.variables.end(),
                [](const Variable& variable) { return variable.secret; }))
            continue;
        try {
            secrets_->move(EnvironmentSecrets::fileScope(environment.id, workspace.secretID()),
                EnvironmentSecrets::scope(collection.environments, index, workspace.secretID()));
        } catch (const SecretStoreError& error) {
            // The values stay under the file's name (each is stored anew before it goes), so the
            // next opening tries again; the user learns why they don't show.
            raise("Couldn\u2019t move secrets to your keyring", error.what());
            return;
        }
    }
}

std::optional<APIEnvironment> AppModel::saveEnvironment(APIEnvironment environment, Workspace& workspace)
{
    if (workspace.isReadOnly()) {
        refuseReadOnly(workspace);
        return std::nullopt;
    }
    const std::string oldID = environment.id;
    const auto& environments = workspace.collection().environments;
    const auto stored = std::find_if(environments.begin(), environments.end(),
        [&](const APIEnvironment& candidate) { return candidate.id == oldID; });
    // A new name takes the file along: an environment's file is named after it.
    const bool renamed = stored != environments.end() && stored->name != environment.name;
    if (renamed) {
        environment.name = uniqueName(environment.name, workspace, oldID);
        environment.id = newEnvironmentID(environment.name, workspace, oldID);
    }
    const std::string oldScope = environmentSecretScope(workspace, oldID);
    const std::string scope = scopeOnceSaved(workspace, environment, oldID);
    // A renamed environment's secrets go with the name they are kept under.
    const bool moves = stored != environments.end() && scope != oldScope;
    try {
        if (moves)
            secrets_->move(oldScope, scope);
    } catch (const SecretStoreError& error) {
        raise("Couldn\u2019t save the environment", error.what());
        return std::nullopt;
    }
    const APIEnvironment original = environment;
    const SecretScrubber::Values pairs = SecretScrubber::scrub(environment);
    const KeyringUndo undo(scope, pairs, pairs.empty() ? Values {} : storedValues(scope));
    // The keyring first: the file then names each value that is stored, and keeps the value of
    // one the keyring refused rather than lose it.
    const SecretScrubber::CommitReport report = SecretScrubber::commit(*secrets_, scope, pairs, environment, original);
    try {
        if (renamed) {
            APIEnvironment written = environment;
            written.id = oldID;
            environment
                = CollectionFiles::moveEnvironment(written, environment.id, workspace.root(), &workspace.files());
        } else {
            CollectionFiles::saveEnvironment(environment, workspace.root(), &workspace.files());
        }
    } catch (const std::exception& error) {
        std::optional<std::string> refusal = undo.restore(*secrets_, report);
        try {
            if (moves)
                secrets_->move(scope, oldScope);
        } catch (const SecretStoreError& keyringError) {
            refusal = keyringError.what();
        }
        raiseFailedSave("Couldn\u2019t save the environment", error.what(), refusal);
        return std::nullopt;
    }
    APICollection collection = workspace.collection();
    const auto existing = std::find_if(collection.environments.begin(), collection.environments.end(),
        [&](const APIEnvironment& candidate) { return candidate.id == oldID; });
    if (existing != collection.environments.end())
        *existing = environment;
    else
        collection.environments.push_back(environment);
    setCollection(workspace, std::move(collection));
    if (environment.id != oldID)
        followRenamedEnvironment(workspace, oldID, environment.id);
    reportCommit(report, " The file only has the name.");
    return environment;
}

std::optional<APIEnvironment> AppModel::addEnvironment(
    APIEnvironment environment, const Values& secrets, Workspace& workspace)
{
    if (workspace.isReadOnly()) {
        refuseReadOnly(workspace);
        return std::nullopt;
    }
    environment.name = uniqueName(environment.name, workspace);
    environment.id = newEnvironmentID(environment.name, workspace);
    // The keyring first, as for every save: a value it refuses goes back into its variable as
    // plain text, so the file still holds it rather than a name with nothing behind it.
    const std::string scope = scopeOnceSaved(workspace, environment, environment.id);
    std::vector<std::string> failures;
    std::vector<std::string> stored;
    for (const auto& [name, value] : secrets) {
        try {
            secrets_->set(value, name, scope);
            stored.push_back(name);
        } catch (const SecretStoreError& error) {
            failures.push_back(error.what());
            for (Variable& variable : environment.variables) {
                if (variable.name == name && variable.secret && variable.value.empty()) {
                    variable.value = value;
                    variable.secret = false;
                }
            }
        }
    }
    auto saved = saveEnvironment(std::move(environment), workspace);
    if (!saved) {
        // No environment file: nothing may stay stored for it.
        for (const std::string& name : stored) {
            try {
                secrets_->set(std::nullopt, name, scope);
            } catch (const SecretStoreError&) {
                // Left in the keyring under an environment that doesn't exist; harmless.
            }
        }
        return saved;
    }
    reportKeyringFailures(failures);
    return saved;
}

std::optional<APIEnvironment> AppModel::newEnvironment(Workspace& workspace)
{
    if (workspace.isReadOnly()) {
        refuseReadOnly(workspace);
        return std::nullopt;
    }
    const std::string name = uniqueName("New Environment", workspace);
    Variable baseURL;
    baseURL.name = "baseUrl";
    APIEnvironment environment(newEnvironmentID(name, workspace), name, std::nullopt, { baseURL });
    return saveEnvironment(std::move(environment), workspace);
}

// The choice of the environment in use, and the values scripts set in it, go with its new file.
void AppModel::followRenamedEnvironment(Workspace& workspace, const std::string& oldID, const std::string& newID)
{
    if (workspace.environmentID() == oldID)
        workspace.setEnvironmentID(newID);
    std::map<std::string, Workspace::Values> session = workspace.sessionEnvironment();
    if (auto values = session.extract(oldID)) {
        values.key() = newID;
        session.insert(std::move(values));
        workspace.setSessionEnvironment(std::move(session));
    }
}

std::optional<APIEnvironment> AppModel::environmentInUse(const Workspace& workspace) const
{
    const auto& environments = workspace.collection().environments;
    const auto found = std::find_if(environments.begin(), environments.end(),
        [&](const APIEnvironment& environment) { return environment.id == workspace.environmentID(); });
    return found == environments.end() ? std::nullopt : std::optional(*found);
}

void AppModel::followEnvironments(
    Workspace& workspace, const std::vector<APIEnvironment>& before, const std::map<std::string, std::string>& moves)
{
    const std::vector<APIEnvironment>& after = workspace.collection().environments;
    const auto in = [](const std::vector<APIEnvironment>& environments, const std::string& id) {
        return std::find_if(environments.begin(), environments.end(),
            [&](const APIEnvironment& environment) { return environment.id == id; });
    };
    std::set<std::string> scopesAfter;
    for (std::size_t index = 0; index < after.size(); ++index)
        scopesAfter.insert(EnvironmentSecrets::scope(after, index, workspace.secretID()));
    for (std::size_t index = 0; index < before.size(); ++index) {
        const APIEnvironment& environment = before[index];
        const auto moved = moves.find(environment.id);
        const std::string id = moved == moves.end() ? environment.id : moved->second;
        // Only secret variables have values in the keyring: the others cost it no look.
        if (in(after, id) == after.end()
            || std::none_of(environment.variables.begin(), environment.variables.end(),
                [](const Variable& variable) { return variable.secret; }))
            continue;
        const std::string from = EnvironmentSecrets::scope(before, index, workspace.secretID());
        const std::string to = EnvironmentSecrets::scope(after, id, workspace.secretID());
        // A new name inside its file: the values go with it, unless another environment has the
        // name they are kept under now.
        if (from == to || scopesAfter.contains(from))
            continue;
        try {
            secrets_->move(from, to);
        } catch (const SecretStoreError& error) {
            // The store moves each value before it deletes it: none is lost, and the user learns
            // why they don't show.
            raise("Couldn\u2019t move secrets to your keyring", error.what());
            break;
        }
    }
    const auto inUse = in(before, workspace.environmentID().value_or(std::string()));
    if (inUse == before.end() || environmentInUse(workspace))
        return;
    if (const auto moved = moves.find(inUse->id); moved != moves.end()) {
        followRenamedEnvironment(workspace, inUse->id, moved->second);
        return;
    }
    // Moved and changed past telling: the one environment that has its name now.
    const auto named = [&](const APIEnvironment& environment) { return environment.name == inUse->name; };
    if (std::count_if(after.begin(), after.end(), named) == 1) {
        followRenamedEnvironment(workspace, inUse->id, std::find_if(after.begin(), after.end(), named)->id);
        return;
    }
    workspace.setEnvironmentGone(inUse->name);
}

bool AppModel::saysEnvironmentGone(Workspace& workspace)
{
    const std::optional<std::string> gone = workspace.environmentGone();
    if (!gone || environmentInUse(workspace))
        return false;
    // Said once: from now on the collection's requests go with no environment, as the menu shows.
    workspace.setEnvironmentID(std::nullopt);
    raise("The environment \u201C" + *gone + "\u201D is gone",
        "Its file was deleted or renamed outside Vellumbry, and no environment stands in for it, so nothing was "
        "sent: its variables would have gone as {{names}}. Choose an environment in the toolbar, or send again to "
        "send with none.");
    return true;
}

void AppModel::deleteEnvironment(const std::string& id, Workspace& workspace)
{
    if (workspace.isReadOnly()) {
        refuseReadOnly(workspace);
        return;
    }
    const auto& environments = workspace.collection().environments;
    const auto found = std::find_if(environments.begin(), environments.end(),
        [&](const APIEnvironment& environment) { return environment.id == id; });
    try {
        if (found != environments.end())
            CollectionFiles::trashEnvironment(*found, workspace.root(), platform_.trash, &workspace.files());
    } catch (const std::exception& error) {
        raise("Couldn\u2019t delete the environment", error.what());
        return;
    }
    const std::string scope = environmentSecretScope(workspace, id);
    try {
        for (const std::string& name : secrets_->names(scope))
            secrets_->set(std::nullopt, name, scope);
    } catch (const SecretStoreError& error) {
        raise("Couldn\u2019t delete the environment\u2019s secrets", error.what());
    }
    APICollection collection = workspace.collection();
    std::erase_if(collection.environments, [&](const APIEnvironment& environment) { return environment.id == id; });
    setCollection(workspace, std::move(collection));
    if (workspace.environmentID() == id)
        workspace.setEnvironmentID(std::nullopt);
}

}  // namespace vellumbry::app
