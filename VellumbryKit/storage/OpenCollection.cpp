/*
 * Turns parsed trees into collections, folders, environments and request defaults, and back into
 * trees. The readers of the first three keep the tree they read as the model's source. The
 * matching writers build the members they manage, take over the source's form where it still reads
 * as the same value, and merge the result with the source under a set of managed keys. For that
 * comparison a writer must fall back to the same default as its reader, for example when a name is
 * absent. Items nested in one document are read recursively and get path-like ids, as if each were
 * a file in a folder.
 */
#include "storage/OpenCollection.h"

#include "model/FileNames.h"

namespace vellumbry::OpenCollection {

namespace {

// The same four members that readDefaults reads and writeDefaults builds; a member added to one of
// these places has to be added to the others.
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

// Cuts at the last dot only, so "a.b.yml" gives "a.b". A name whose only dot comes first, such as
// ".env", stays whole rather than becoming empty.
std::string withoutExtension(const std::string& fileName)
{
    const std::size_t dot = fileName.rfind('.');
    return dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

// A top-level name stays bare, so ids never gain a leading slash here.
std::string joined(const std::string& directory, const std::string& name)
{
    return directory.empty() ? name : directory + "/" + name;
}

// Empty docs give no member at all, rather than one with empty content.
std::optional<Tree> docsMember(const std::string& docs)
{
    if (docs.empty())
        return std::nullopt;
    return compacting({ { "content", Tree::string(docs) }, { "type", Tree::string("text/markdown") } });
}

// The documentation member: the source's own form (a plain string, say) while it reads as these docs.
std::optional<Tree> keptDocs(const std::string& docs, const Tree* source)
{
    return managedMember(source, "docs", docs, docsText, docsMember(docs));
}

const KeySet& folderInfoKeys()
{
    static const KeySet keys { "name", "type", "seq", "tags" };
    return keys;
}

// Works on its own copy, so the caller's tree keeps the member.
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
    // Also a block the model takes nothing from (not a mapping, say) stays while nothing changed.
    if (source && readDefaults(source) == defaults)
        return *source;
    // Reached when there is no source or at least one part changed. Each part is still compared
    // with its own source member, so an edit to the headers does not rewrite the variables.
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
    // Environments listed in the root file have no file of their own and are read with an empty
    // file name. One that gives no name therefore ends up with an empty name.
    if (const Tree::Array* environments = sequence(member(tree["config"], "environments"))) {
        for (const Tree& environment : *environments)
            collection.environments.push_back(readEnvironment(environment, {}));
    }
    collection.items = readItems(tree["items"], {});
    collection.format = CollectionFormat::openCollection;
    // The whole tree is kept, items included; writeCollection takes the items out of its own copy.
    collection.source = tree;
    return collection;
}

// Leaves the folder's items unset; readItem fills them in for nested folders. Without a name in
// the file, the last part of the id serves: "api/users" gives "users".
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
    // Names need to be unique only among siblings, so each call, and with it each nested folder,
    // starts a new set.
    TakenNames taken;
    for (const Tree& element : *elements) {
        // An element that cannot be read as a request is skipped and the rest of the list is still
        // read.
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
    // An item in a single document has no file name, so one is made from its name, with ".yml" for
    // a request and nothing for a folder. The names already taken keep two siblings called the
    // same from sharing an id.
    const std::string fileName = FileNames::unique(FileNames::safe(name), isFolder ? "" : ".yml", taken);
    // Taken before the request is read, so an element that is then skipped still uses up its name.
    taken.insert(fileName);
    const std::string id = joined(directory, fileName);
    if (isFolder) {
        // The folder's source must not carry the nested items: writeFolder returns the source as
        // it is for an unchanged folder, and would put them into the folder's own tree. The items
        // are read from the full tree instead, with this folder's id as their directory.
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
    // Looked up before the member may be removed below. With "bundled: true" the old value goes,
    // and this flag still makes the result say false.
    const bool hadBundled = source && (*source)["bundled"];
    if (source) {
        // The tree written here holds no items, so the ones a single document listed are dropped
        // from the copy.
        source->setValue(std::nullopt, "items");
        if (flag((*source)["bundled"]) == true)
            source->setValue(std::nullopt, "bundled");
    }
    // Taken after the removals above. This pointer and those derived from it point into the local
    // copy, which must not be changed from here on.
    const Tree* sourcePointer = source ? &*source : nullptr;
    const Tree* sourceInfo = fileMapping(sourcePointer, "info");
    // The same default as in readCollection, so a file without a name still compares equal to a
    // collection called "Untitled Collection".
    const auto readName
        = [](const Tree* tree) { return optionalScalarText(tree).value_or(std::string("Untitled Collection")); };
    const Tree info = compacting({
        { "name", managedMember(sourceInfo, "name", collection.name, readName, Tree::string(collection.name)) },
        { "version",
            managedMember(sourceInfo, "version", collection.version, optionalScalarText,
                collection.version ? std::optional(Tree::string(*collection.version)) : std::nullopt) },
    });
    // The format's version is not read; the file keeps the one it names, as it names it.
    const Tree* sourceVersion = member(sourcePointer, "opencollection");
    // A scalar version in the source is kept. A new file, or one whose version is not a scalar,
    // gets formatVersion; a source without the member goes on without it.
    std::optional<Tree> version;
    if (sourceVersion && sourceVersion->scalarText())
        version = *sourceVersion;
    else if (!sourcePointer || sourceVersion)
        version = Tree::string(std::string(formatVersion));
    // A new root file says it is not a single-file collection and has room for extensions; a
    // file that does not say so is not made to by an unrelated edit.
    const Tree* extensions = member(sourcePointer, "extensions");
    const Tree fresh = compacting({
        { "opencollection", std::move(version) },
        { "info", mergedMember(info, sourcePointer, "info", KeySet { "name", "version" }) },
        { "request", writeDefaults(collection.defaults, member(sourcePointer, "request")) },
        { "docs", keptDocs(collection.docs, sourcePointer) },
        { "bundled", !sourcePointer || hadBundled ? std::optional(Tree::boolean(false)) : std::nullopt },
        { "extensions", extensions ? std::optional(*extensions)
                            : !sourcePointer ? std::optional(Tree::object({}))
                                             : std::nullopt },
    });
    // The environments a root file lists in its config stay there: they are read from it and the
    // environment saves write them back into it.
    return merge(fresh, sourcePointer, KeySet { "opencollection", "info", "request", "docs", "bundled", "extensions" });
}

// Reads the source again and compares what readFolder takes from it; items are not compared.
// Because the id supplies a missing name, the answer can change with the id: a nameless source
// under "a/New" reads as "New", so a folder still named "Old" counts as changed.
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
    // An unchanged folder gives back its source exactly, without going through the merge.
    if (folderUnchanged(folder))
        return *folder.source;
    const Tree* source = folder.source ? &*folder.source : nullptr;
    const Tree* sourceInfo = fileMapping(source, "info");
    // Uses the folder's present id, as folderUnchanged does, so a name that equals the last part
    // of the id need not be added to a file that lacks one.
    const auto readName = [&](const Tree* tree) { return optionalScalarText(tree).value_or(lastComponent(folder.id)); };
    // A folder file is a folder by its place; its "type" matters to the items of a single-file
    // collection, so a new file has it and a file that lacks it keeps lacking it.
    const auto readType = [](const Tree* tree) { return optionalScalarText(tree).value_or(std::string("folder")); };
    const Tree info = compacting({
        { "name", managedMember(sourceInfo, "name", folder.name, readName, Tree::string(folder.name)) },
        { "type", managedMember(sourceInfo, "type", std::string("folder"), readType, Tree::string("folder")) },
        { "seq",
            managedMember(sourceInfo, "seq", folder.seq, finiteNumber,
                folder.seq ? std::optional(numberTree(*folder.seq)) : std::nullopt) },
        { "tags",
            managedMember(sourceInfo, "tags", folder.tags, scalarTexts,
                folder.tags.empty() ? std::nullopt : std::optional(stringSequence(folder.tags))) },
    });
    const Tree fresh = compacting({
        { "info", mergedMember(info, source, "info", folderInfoKeys()) },
        { "request", writeDefaults(folder.defaults, member(source, "request")) },
        { "docs", keptDocs(folder.docs, source) },
    });
    return merge(fresh, source, KeySet { "info", "request", "docs" });
}

Tree writeEnvironment(const APIEnvironment& environment)
{
    const Tree* source = environment.source ? &*environment.source : nullptr;
    // Matches the fallback in readEnvironment: for "prod.yml" without a name, an environment
    // called "prod" counts as unchanged.
    const auto readName
        = [&](const Tree* tree) { return optionalScalarText(tree).value_or(withoutExtension(environment.id)); };
    // Without a colour that member is passed as none, but without variables an empty list is
    // passed, so a new environment shows where they belong.
    const Tree fresh = compacting({
        { "name", managedMember(source, "name", environment.name, readName, Tree::string(environment.name)) },
        { "color",
            managedMember(source, "color", environment.color, optionalScalarText,
                environment.color ? std::optional(Tree::string(*environment.color)) : std::nullopt) },
        { "variables",
            managedMember(source, "variables", environment.variables, readVariables,
                writeVariables(environment.variables).value_or(Tree::array({}))) },
    });
    return merge(fresh, source, KeySet { "name", "color", "variables" });
}

}  // namespace vellumbry::OpenCollection
