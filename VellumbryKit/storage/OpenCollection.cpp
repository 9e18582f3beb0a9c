#include "storage/OpenCollection.h"

#include "model/FileNames.h"

namespace vellumbry::OpenCollection {

namespace {

const KeySet& defaultsKeys()
{
    static const KeySet keys { "headers", "auth", "variables", "scripts" };
    return keys;
}

std::string lastComponent(const std::string& id)
{
    const std::size_t slash = id.rfind('/');
    return slash == std::string::npos ? id : id.substr(slash + 1);
}

std::string withoutExtension(const std::string& fileName)
{
    const std::size_t dot = fileName.rfind('.');
    return dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

std::string joined(const std::string& directory, const std::string& name)
{
    return directory.empty() ? name : directory + "/" + name;
}

std::optional<Tree> docsMember(const std::string& docs)
{
    if (docs.empty())
        return std::nullopt;
    return compacting({ { "content", Tree::string(docs) }, { "type", Tree::string("text/markdown") } });
}

// The documentation member: the source's own form (a plain string, say) while it reads as these docs.
std::optional<Tree> keptDocs(const std::string& docs, const Tree* source)
{
    const Tree* sourceDocs = member(source, "docs");
    if (sourceDocs && !docs.empty() && docsText(sourceDocs) == docs)
        return *sourceDocs;
    return docsMember(docs);
}

Tree withoutMember(Tree tree, std::string_view key)
{
    tree.setValue(std::nullopt, key);
    return tree;
}

}  // namespace

RequestDefaults readDefaults(const Tree* tree)
{
    RequestDefaults defaults;
    defaults.headers = readKeyValues(member(tree, "headers"));
    defaults.auth = readAuth(member(tree, "auth"));
    defaults.variables = readVariables(member(tree, "variables"));
    defaults.scripts = readScripts(member(tree, "scripts"));
    return defaults;
}

std::optional<Tree> writeDefaults(const RequestDefaults& defaults, const Tree* source)
{
    const Tree fresh = compacting({
        { "headers", keptOr(member(source, "headers"), defaults.headers, readKeyValues, writeKeyValues(defaults.headers)) },
        { "auth", keptAuth(defaults.auth, member(source, "auth")) },
        { "variables",
            keptOr(member(source, "variables"), defaults.variables, readVariables, writeVariables(defaults.variables)) },
        { "scripts", keptOr(member(source, "scripts"), defaults.scripts, readScripts, writeScripts(defaults.scripts)) },
    });
    return nonEmpty(merge(fresh, source, defaultsKeys()));
}

APICollection readCollection(const Tree& tree)
{
    APICollection collection;
    const Tree* info = tree["info"];
    collection.name = optionalScalarText(member(info, "name")).value_or("Untitled Collection");
    collection.version = optionalScalarText(member(info, "version"));
    collection.defaults = readDefaults(tree["request"]);
    collection.docs = docsText(tree["docs"]);
    if (const Tree::Array* environments = sequence(member(tree["config"], "environments"))) {
        for (const Tree& environment : *environments)
            collection.environments.push_back(readEnvironment(environment, {}));
    }
    collection.items = readItems(tree["items"], {});
    collection.format = CollectionFormat::openCollection;
    collection.source = tree;
    return collection;
}

APIFolder readFolder(const Tree& tree, const std::string& id)
{
    const Tree* info = tree["info"];
    APIFolder folder(id, optionalScalarText(member(info, "name")).value_or(lastComponent(id)));
    folder.seq = finiteNumber(member(info, "seq"));
    folder.tags = scalarTexts(member(info, "tags"));
    folder.defaults = readDefaults(tree["request"]);
    folder.docs = docsText(tree["docs"]);
    folder.source = tree;
    return folder;
}

APIEnvironment readEnvironment(const Tree& tree, const std::string& fileName)
{
    const std::string name = optionalScalarText(tree["name"]).value_or(withoutExtension(fileName));
    APIEnvironment environment(fileName, name, optionalScalarText(tree["color"]), readVariables(tree["variables"]));
    environment.source = tree;
    return environment;
}

std::vector<CollectionItem> readItems(const Tree* tree, const std::string& directory)
{
    std::vector<CollectionItem> items;
    const Tree::Array* elements = sequence(tree);
    if (!elements)
        return items;
    TakenNames taken;
    for (const Tree& element : *elements) {
        if (std::optional<CollectionItem> item = readItem(element, taken, directory))
            items.push_back(std::move(*item));
    }
    return items;
}

std::optional<CollectionItem> readItem(const Tree& tree, TakenNames& taken, const std::string& directory)
{
    const Tree* info = tree["info"];
    const std::string name = optionalScalarText(member(info, "name")).value_or("Untitled");
    const bool isFolder = optionalScalarText(member(info, "type")) == "folder";
    const std::string fileName = FileNames::unique(FileNames::safe(name), isFolder ? "" : ".yml", taken);
    taken.insert(fileName);
    const std::string id = joined(directory, fileName);
    if (isFolder) {
        APIFolder folder = readFolder(withoutMember(tree, "items"), id);
        folder.items = readItems(tree["items"], id);
        return CollectionItem(std::move(folder));
    }
    std::optional<APIRequest> request = readRequest(tree, id);
    if (!request)
        return std::nullopt;
    return CollectionItem(std::move(*request));
}

Tree writeCollection(const APICollection& collection)
{
    std::optional<Tree> source = collection.source;
    if (source) {
        source->setValue(std::nullopt, "items");
        if (flag((*source)["bundled"]) == true)
            source->setValue(std::nullopt, "bundled");
    }
    const Tree* sourcePointer = source ? &*source : nullptr;
    const Tree* sourceInfo = member(sourcePointer, "info");
    const Tree info = merge(
        compacting({
            { "name", keptOr(member(sourceInfo, "name"), collection.name, scalarText, Tree::string(collection.name)) },
            { "version",
                collection.version ? keptOr(member(sourceInfo, "version"), collection.version, optionalScalarText,
                                         Tree::string(*collection.version))
                                   : std::nullopt },
        }),
        sourceInfo, KeySet { "name", "version" });
    const std::optional<std::string> sourceVersion = optionalScalarText(member(sourcePointer, "opencollection"));
    const Tree* extensions = member(sourcePointer, "extensions");
    const Tree fresh = compacting({
        { "opencollection", Tree::string(sourceVersion.value_or(std::string(formatVersion))) },
        { "info", info },
        { "request", writeDefaults(collection.defaults, member(sourcePointer, "request")) },
        { "docs", keptDocs(collection.docs, sourcePointer) },
        { "bundled", Tree::boolean(false) },
        { "extensions", extensions ? *extensions : Tree::object({}) },
    });
    // The environments a root file lists in its config stay there: they are read from it and the
    // environment saves write them back into it.
    return merge(fresh, sourcePointer, KeySet { "opencollection", "info", "request", "docs", "bundled", "extensions" });
}

bool folderUnchanged(const APIFolder& folder)
{
    if (!folder.source)
        return false;
    const APIFolder read = readFolder(*folder.source, folder.id);
    return read.name == folder.name && read.seq == folder.seq && read.tags == folder.tags
        && read.defaults == folder.defaults && read.docs == folder.docs;
}

Tree writeFolder(const APIFolder& folder)
{
    if (folderUnchanged(folder))
        return *folder.source;
    const Tree* source = folder.source ? &*folder.source : nullptr;
    const Tree* sourceInfo = member(source, "info");
    const Tree info = merge(
        compacting({
            { "name", keptOr(member(sourceInfo, "name"), folder.name, scalarText, Tree::string(folder.name)) },
            { "type", Tree::string("folder") },
            { "seq", folder.seq ? keptOr(member(sourceInfo, "seq"), folder.seq, finiteNumber, numberTree(*folder.seq))
                                : std::nullopt },
            { "tags", folder.tags.empty()
                    ? std::nullopt
                    : keptOr(member(sourceInfo, "tags"), folder.tags, scalarTexts, stringSequence(folder.tags)) },
        }),
        sourceInfo, KeySet { "name", "type", "seq", "tags" });
    const Tree fresh = compacting({
        { "info", info },
        { "request", writeDefaults(folder.defaults, member(source, "request")) },
        { "docs", keptDocs(folder.docs, source) },
    });
    return merge(fresh, source, KeySet { "info", "request", "docs" });
}

Tree writeEnvironment(const APIEnvironment& environment)
{
    const Tree* source = environment.source ? &*environment.source : nullptr;
    const Tree fresh = compacting({
        { "name", keptOr(member(source, "name"), environment.name, scalarText, Tree::string(environment.name)) },
        { "color", environment.color ? keptOr(member(source, "color"), environment.color, optionalScalarText,
                                           Tree::string(*environment.color))
                                     : std::nullopt },
        { "variables", keptOr(member(source, "variables"), environment.variables, readVariables,
                           writeVariables(environment.variables).value_or(Tree::array({}))) },
    });
    return merge(fresh, source, KeySet { "name", "color", "variables" });
}

}  // namespace vellumbry::OpenCollection
