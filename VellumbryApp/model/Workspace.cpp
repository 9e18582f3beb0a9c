/*
 * Holds the state of one open collection folder and signals when a part of it changes. Edited
 * collections come in through setCollection(), fresh reads through setRead(), which also handles a
 * root file that did not read and ends in setCollection() either way. The chosen environment
 * outlives the app in Settings, under keys made from the root path: its ID finds it again, its
 * name serves when the ID no longer does.
 */
#include "Workspace.h"

#include "building/SecretScrubber.h"
#include "storage/OpenCollection.h"

#include <algorithm>

namespace vellumbry::app {

// The parameter rootProblem is moved from by the time settingsRead_ is set, so the initializer and
// the body test the member rootProblem_, which is declared before settingsRead_.
Workspace::Workspace(std::filesystem::path root, APICollection collection, std::string secretID, Settings& settings,
    std::optional<std::string> rootProblem)
    : root_(std::move(root))
    , secretID_(std::move(secretID))
    , collection_(std::move(collection))
    , rootProblem_(std::move(rootProblem))
    , settingsRead_(!rootProblem_)
    , settings_(settings)
{
    // Restoring against a collection that lacks the environment would end in setEnvironmentID()
    // with none and remove both stored keys, so it waits until setRead() gets a root file that
    // reads.
    if (!rootProblem_)
        restoreEnvironment();
    for (const APIFolder* folder : collection_.allFolders())
        expanded_.insert(folder->id);
}

void Workspace::restoreEnvironment()
{
    // Both values are copied out first, because setEnvironmentID() below rewrites or removes the
    // keys they come from.
    const std::string storedID = settings_.stringValue(environmentKey()).toStdString();
    const std::string storedName = settings_.stringValue(environmentNameKey()).toStdString();
    const auto& environments = collection_.environments;
    const APIEnvironment* chosen = storedID.empty() ? nullptr : collection_.environment(storedID);
    // Its file renamed while the app was closed (a teammate's `git mv`): the one environment that
    // has the name it had.
    const auto named = [&](const APIEnvironment& candidate) { return candidate.name == storedName; };
    // Exactly one match is needed: with two environments named "Dev" there is no telling which was
    // in use, so none is chosen.
    if (!chosen && !storedID.empty() && !storedName.empty()
        && std::count_if(environments.begin(), environments.end(), named) == 1)
        chosen = &*std::find_if(environments.begin(), environments.end(), named);
    setEnvironmentID(chosen ? std::optional(chosen->id) : std::nullopt);
    // Has to follow setEnvironmentID(), which resets environmentGone_. Without a stored name the
    // file's stem stands in: "environments/dev.yml" gives "dev".
    if (!chosen && !storedID.empty())
        environmentGone_ = storedName.empty() ? std::filesystem::path(storedID).stem().string() : storedName;
}

// Leaves the stored name alone when the environment in use is not in the collection, so
// restoreEnvironment() can still match by it later.
void Workspace::rememberEnvironmentName()
{
    const APIEnvironment* chosen = environmentID_ ? collection_.environment(*environmentID_) : nullptr;
    if (chosen && settings_.stringValue(environmentNameKey()).toStdString() != chosen->name)
        settings_.set(environmentNameKey(), QString::fromStdString(chosen->name));
}

void Workspace::setCollection(APICollection collection)
{
    if (collection == collection_)
        return;
    collection_ = std::move(collection);
    // The environment in use renamed in its file keeps the name it is remembered by.
    rememberEnvironmentName();
    emit collectionChanged();
}

// The collection may be missing only together with a rootProblem; without one it is dereferenced
// unchecked.
void Workspace::setRead(std::optional<APICollection> collection, std::optional<std::string> rootProblem)
{
    // Taken before rootProblem_ is replaced; it decides below whether the remembered environment
    // is still to be restored.
    const bool wasUnreadable = rootProblem_.has_value();
    rootProblem_ = std::move(rootProblem);
    if (rootProblem_) {
        APICollection stand = unreadable(root_, *rootProblem_, std::move(collection));
        // The name it had while it read stays in the sidebar, and the settings it had go on
        // being sent: a request never goes without its collection's headers and auth unsaid.
        stand.name = collection_.name;
        stand.defaults = collection_.defaults;
        setCollection(std::move(stand));
        return;
    }
    settingsRead_ = true;
    // Folders that came with the change show open, as they do in a folder just opened.
    bool opened = false;
    // Compared with the old collection_, so this has to run before setCollection(). A folder known
    // already is skipped and stays collapsed if the user collapsed it.
    for (const APIFolder* folder : collection->allFolders()) {
        // The insert stands left of the || so that it runs for each new folder; the other way
        // round, it would be skipped once one had been opened.
        if (!collection_.folder(folder->id))
            opened = expanded_.insert(folder->id).second || opened;
    }
    // New folders are in expanded_ by now, so whoever handles collectionChanged finds them open.
    setCollection(std::move(*collection));
    // restoreEnvironment() searches collection_, so the new collection must be in place.
    if (wasUnreadable)
        restoreEnvironment();
    if (opened)
        emit expandedChanged();
}

APICollection Workspace::unreadable(
    const std::filesystem::path& root, const std::string& problem, std::optional<APICollection> listed)
{
    // A trailing slash leaves a path without a file name: "/work/api/" is cut to "/work/api", and
    // the collection is called "api".
    auto normal = root.lexically_normal();
    if (!normal.has_filename())
        normal = normal.parent_path();
    APICollection collection(normal.filename().string());
    collection.problems = { problem };
    if (listed) {
        collection.items = std::move(listed->items);
        collection.environments = std::move(listed->environments);
        collection.problems.insert(collection.problems.end(), listed->problems.begin(), listed->problems.end());
    }
    return collection;
}

// Choosing the same environment again emits nothing but still clears environmentGone_. The signal
// goes out before the settings are written, so a slot should read environmentID() rather than the
// stored key.
void Workspace::setEnvironmentID(std::optional<std::string> id)
{
    const bool changed = id != environmentID_;
    environmentID_ = std::move(id);
    environmentGone_.reset();
    if (changed)
        emit environmentIDChanged();
    if (environmentID_) {
        settings_.set(environmentKey(), QString::fromStdString(*environmentID_));
        rememberEnvironmentName();
    } else {
        settings_.remove(environmentKey());
        settings_.remove(environmentNameKey());
    }
}

void Workspace::setSessionEnvironment(std::map<std::string, Values> values)
{
    if (values == sessionEnvironment_)
        return;
    sessionEnvironment_ = std::move(values);
    emit sessionEnvironmentChanged();
}

void Workspace::setRuntime(Values values)
{
    if (values == runtime_)
        return;
    runtime_ = std::move(values);
    emit runtimeChanged();
}

void Workspace::setExpanded(std::set<std::string> folders)
{
    if (folders == expanded_)
        return;
    expanded_ = std::move(folders);
    emit expandedChanged();
}

void Workspace::expand(const std::string& folderID)
{
    if (expanded_.insert(folderID).second)
        emit expandedChanged();
}

std::set<std::string> Workspace::shadowingNames() const
{
    std::set<std::string> names = SecretScrubber::variableNames(collection_);
    for (const auto& [name, value] : runtime_)
        names.insert(name);
    // Takes the values of every environment in the session, not just the chosen one, so the answer
    // holds after a switch too.
    for (const auto& [environment, values] : sessionEnvironment_) {
        for (const auto& [name, value] : values)
            names.insert(name);
    }
    return names;
}

std::string Workspace::formatDescription() const
{
    if (collection_.format == CollectionFormat::bru)
        return "Bruno .bru files (read only)";
    if (collection_.format == CollectionFormat::bundle)
        return "One bundled opencollection.yml (read only)";
    std::string version(OpenCollection::formatVersion);
    if (collection_.source) {
        // The version the file itself states wins over the built-in one, as long as it is a plain
        // scalar; a map or list there, or no such member, leaves formatVersion.
        if (const Tree* member = (*collection_.source)["opencollection"]) {
            if (member->kind() == Tree::Kind::string || member->kind() == Tree::Kind::number
                || member->kind() == Tree::Kind::boolean)
                version = member->scalarText().value_or(version);
        }
    }
    return "OpenCollection YAML " + version;
}

// The path is part of the key, so each folder has its own choice: "/work/api" gives
// "environment:/work/api". A folder moved elsewhere starts without one.
QString Workspace::environmentKey() const
{
    return QString::fromStdString("environment:" + root_.string());
}

QString Workspace::environmentNameKey() const
{
    return QString::fromStdString("environmentName:" + root_.string());
}

}  // namespace vellumbry::app
