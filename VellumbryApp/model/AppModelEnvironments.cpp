#include "AppModel.h"

#include "KeyringUndo.h"

#include "building/SecretScrubber.h"
#include "model/FileNames.h"
#include "storage/CollectionFiles.h"

#include <algorithm>

namespace vellumbry::app {

namespace {

    std::string environmentScope(const Workspace& workspace, const std::string& environmentID)
    {
        return workspace.secretID() + "/" + environmentID;
    }

    std::string uniqueName(const std::string& name, const Workspace& workspace)
    {
        std::set<std::string> taken;
        for (const APIEnvironment& environment : workspace.collection().environments)
            taken.insert(environment.name);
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
    const Values secrets = storedValues(environmentScope(workspace, chosen->id));
    const auto session = workspace.sessionEnvironment().find(chosen->id);
    const SendContext::Values overrides = session == workspace.sessionEnvironment().end()
        ? SendContext::Values {}
        : SendContext::Values(session->second.begin(), session->second.end());
    const SendContext::Values resolved
        = resolvedValues(*chosen, SendContext::Values(secrets.begin(), secrets.end()), overrides);
    const Values values(resolved.begin(), resolved.end());
    return { values, chosen->name };
}

std::string AppModel::newEnvironmentID(const std::string& name, const Workspace& workspace) const
{
    std::set<std::string> taken;
    for (const APIEnvironment& environment : workspace.collection().environments)
        taken.insert(environment.id);
    std::error_code error;
    for (std::filesystem::directory_iterator entry(workspace.root() / "environments", error), end;
         !error && entry != end; entry.increment(error))
        taken.insert(entry->path().filename().string());
    return FileNames::unique(FileNames::safe(name), ".yml", taken);
}

std::optional<APIEnvironment> AppModel::saveEnvironment(APIEnvironment environment, Workspace& workspace)
{
    if (workspace.isReadOnly()) {
        refuseReadOnly(workspace);
        return std::nullopt;
    }
    const APIEnvironment original = environment;
    const SecretScrubber::Values pairs = SecretScrubber::scrub(environment);
    const std::string scope = environmentScope(workspace, environment.id);
    const KeyringUndo undo(scope, pairs, pairs.empty() ? Values {} : storedValues(scope));
    // The keyring first: the file then names each value that is stored, and keeps the value of
    // one the keyring refused rather than lose it.
    const SecretScrubber::CommitReport report = SecretScrubber::commit(*secrets_, scope, pairs, environment, original);
    try {
        CollectionFiles::saveEnvironment(environment, workspace.root(), &workspace.files());
    } catch (const std::exception& error) {
        raiseFailedSave("Couldn\u2019t save the environment", error.what(), undo.restore(*secrets_, report));
        return std::nullopt;
    }
    APICollection collection = workspace.collection();
    const auto existing = std::find_if(collection.environments.begin(), collection.environments.end(),
        [&](const APIEnvironment& candidate) { return candidate.id == environment.id; });
    if (existing != collection.environments.end())
        *existing = environment;
    else
        collection.environments.push_back(environment);
    setCollection(workspace, std::move(collection));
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
    const std::string scope = environmentScope(workspace, environment.id);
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
    const std::string scope = environmentScope(workspace, id);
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
