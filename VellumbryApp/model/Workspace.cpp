#include "Workspace.h"

#include "building/SecretScrubber.h"
#include "storage/OpenCollection.h"

namespace vellumbry::app {

Workspace::Workspace(std::filesystem::path root, APICollection collection, std::string secretID, Settings& settings,
    std::optional<std::string> rootProblem)
    : root_(std::move(root))
    , secretID_(std::move(secretID))
    , collection_(std::move(collection))
    , rootProblem_(std::move(rootProblem))
    , settings_(settings)
{
    if (!rootProblem_)
        restoreEnvironment();
    for (const APIFolder* folder : collection_.allFolders())
        expanded_.insert(folder->id);
}

void Workspace::restoreEnvironment()
{
    const std::string stored = settings_.stringValue(environmentKey()).toStdString();
    std::optional<std::string> chosen;
    for (const APIEnvironment& environment : collection_.environments) {
        if (!stored.empty() && environment.id == stored) {
            chosen = environment.id;
            break;
        }
    }
    setEnvironmentID(chosen);
}

void Workspace::setCollection(APICollection collection)
{
    if (collection == collection_)
        return;
    collection_ = std::move(collection);
    emit collectionChanged();
}

void Workspace::setRead(std::optional<APICollection> collection, std::optional<std::string> rootProblem)
{
    const bool wasUnreadable = rootProblem_.has_value();
    rootProblem_ = std::move(rootProblem);
    if (rootProblem_) {
        APICollection stand = unreadable(root_, *rootProblem_, std::move(collection));
        // The name it had while it read stays in the sidebar.
        stand.name = collection_.name;
        setCollection(std::move(stand));
        return;
    }
    // Folders that came with the change show open, as they do in a folder just opened.
    bool opened = false;
    for (const APIFolder* folder : collection->allFolders()) {
        if (!collection_.folder(folder->id))
            opened = expanded_.insert(folder->id).second || opened;
    }
    setCollection(std::move(*collection));
    if (wasUnreadable)
        restoreEnvironment();
    if (opened)
        emit expandedChanged();
}

APICollection Workspace::unreadable(
    const std::filesystem::path& root, const std::string& problem, std::optional<APICollection> listed)
{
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

void Workspace::setEnvironmentID(std::optional<std::string> id)
{
    const bool changed = id != environmentID_;
    environmentID_ = std::move(id);
    if (changed)
        emit environmentIDChanged();
    if (environmentID_)
        settings_.set(environmentKey(), QString::fromStdString(*environmentID_));
    else
        settings_.remove(environmentKey());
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
        if (const Tree* member = (*collection_.source)["opencollection"]) {
            if (member->kind() == Tree::Kind::string || member->kind() == Tree::Kind::number
                || member->kind() == Tree::Kind::boolean)
                version = member->scalarText().value_or(version);
        }
    }
    return "OpenCollection YAML " + version;
}

QString Workspace::environmentKey() const
{
    return QString::fromStdString("environment:" + root_.string());
}

}  // namespace vellumbry::app
