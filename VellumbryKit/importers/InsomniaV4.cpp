/*
 * Imports an Insomnia export whose resources are one flat list linked by parent ids. The list is
 * first indexed by parent and sorted, then walked down from each workspace, with folders and their
 * contents calling each other in turn. One set of walked ids is shared by the whole walk, which
 * stops loops and keeps copies from multiplying their contents. The searches for looped and
 * stranded folders come after the walk, and the tally is turned into notes last.
 */
#include "importers/InsomniaV4.h"

#include "building/TextRules.h"
#include "importers/InsomniaConversion.h"
#include "importers/InsomniaReading.h"
#include "importers/InsomniaV5.h"
#include "model/FileNames.h"

#include <algorithm>
#include <tuple>

namespace vellumbry::Insomnia {

using namespace reading;

namespace {

// A missing key counts as 0. number() also rejects NaN, which would break the strict ordering the
// sort in childrenMap relies on.
double metaSortKey(const Tree& resource)
{
    return number(member(resource, "metaSortKey")).value_or(0);
}

std::string idOf(const Tree& resource)
{
    return text(member(resource, "_id"), "");
}

// A missing flag gives no value rather than false, so request() leaves the setting at its default.
std::optional<bool> encodeURLFlag(const Tree& resource)
{
    const Tree* flag = member(resource, "settingEncodeUrl");
    return flag ? flag->boolValue() : std::nullopt;
}

constexpr std::string_view emptyFolderOutcome = "it\u2019s an empty folder here, and its contents came across once.";

std::string repeatedNote(std::string_view name, std::string_view outcome)
{
    return "\u201C" + std::string(name) + "\u201D repeats an id met earlier in this file (a loop or a copy); "
        + std::string(outcome);
}

// A repeated id gets no messages: the first request with it took them, and handing the same
// payloads to every copy would multiply them.
APIRequest webSocketRequest(const Tree& resource, Tally& tally, const ChildrenMap& map, WalkedIDs& walked)
{
    APIRequest result = request(
        resource, RequestKind::websocket, std::nullopt, std::nullopt, encodeURLFlag(resource), std::nullopt, tally);
    result.messages.clear();
    const std::string id = idOf(resource);
    // The insert both tests and records the id, so the first request with it goes on to gather the
    // messages.
    if (!walked.insert(id).second) {
        if (!children(id, map).empty())
            tally.notes.push_back(repeatedNote(result.name, "its messages came across once."));
        return result;
    }
    for (const Tree* child : children(id, map)) {
        if (!hasType(*child, "websocket_payload"))
            continue;
        if (std::optional<WSMessage> message = wsMessage(*child, tally)) {
            // The list is still empty for the first message alone, so exactly that one ends up
            // selected.
            message->selected = result.messages.empty();
            result.messages.push_back(std::move(*message));
        }
    }
    return result;
}

// A suite whose id came up before counts as one test, so copies don't recount the same list.
std::int64_t suiteTestCount(const Tree& suite, const ChildrenMap& map, WalkedIDs& walked)
{
    const std::string id = idOf(suite);
    if (!walked.insert(id).second)
        return 1;
    const std::vector<const Tree*>& tests = children(id, map);
    const auto count
        = std::count_if(tests.begin(), tests.end(), [](const Tree* test) { return hasType(*test, "unit_test"); });
    // Three unit_test children count as 3; a suite without any still counts as 1, so it doesn't go
    // unmentioned in the notes.
    return count > 0 ? static_cast<std::int64_t>(count) : 1;
}

// The requests below a parent at any depth, in walk order, without the folders between them.
// It walks with a stack of its own, so a chain of any length ends without deep recursion.
std::vector<CollectionItem> flattenedItems(
    std::string_view parent, const ChildrenMap& map, Tally& tally, WalkedIDs& walked)
{
    std::vector<CollectionItem> items;
    // Each entry is a child list and the index of its next child. The lists belong to the map,
    // which must not change during the walk.
    std::vector<std::pair<const std::vector<const Tree*>*, std::size_t>> pending;
    pending.emplace_back(&children(parent, map), 0);
    while (!pending.empty()) {
        auto& [list, next] = pending.back();
        if (next == list->size()) {
            pending.pop_back();
            continue;
        }
        // The index is advanced before anything is pushed: emplace_back below may move the stack's
        // storage and leave `list` and `next` dangling. The child itself lives in the document and
        // stays valid.
        const Tree& child = *(*list)[next++];
        if (hasType(child, "request_group")) {
            // The group's list goes on top of the stack, so its requests come out before the
            // siblings that follow it. An id already walked is passed over, which also ends loops.
            if (std::string id = idOf(child); walked.insert(id).second)
                pending.emplace_back(&children(id, map), 0);
            continue;
        }
        // Groups were handled above, so this call can't reach folder() and the depth given has no
        // further effect.
        if (std::optional<CollectionItem> item = itemV4(child, tally, map, walked, maximumFolderDepth))
            items.push_back(std::move(*item));
    }
    return items;
}

// One step of a recursion that runs through itemsV4 and itemV4 back to here, bounded by the depth
// limit and by the walked ids.
APIFolder folder(const Tree& group, Tally& tally, const ChildrenMap& map, WalkedIDs& walked, int depth)
{
    APIFolder result("", text(member(group, "name"), "Folder"));
    result.docs = text(member(group, "description"), "");
    result.defaults = folderDefaults(
        group, text(member(group, "preRequestScript")), text(member(group, "afterResponseScript")), tally);
    const std::string id = idOf(group);
    // Comes after the name, docs and defaults are filled in, so a repeated folder keeps those and
    // loses its items alone.
    if (!walked.insert(id).second) {
        tally.notes.push_back(repeatedNote(result.name, emptyFolderOutcome));
        return result;
    }
    // A folder on the last permitted level takes in all requests below it instead of opening
    // another level. With a limit of 10, that would be a folder at depth 9.
    if (depth + 1 >= maximumFolderDepth) {
        // Flattening may write notes of its own; remembering the position lets this folder's note
        // go in front of them, so the reader meets the folder before its contents.
        const std::size_t notesBefore = tally.notes.size();
        result.items = flattenedItems(id, map, tally, walked);
        tally.notes.insert(tally.notes.begin() + static_cast<std::ptrdiff_t>(notesBefore),
            "\u201C" + result.name + "\u201D holds folders nested more than " + std::to_string(maximumFolderDepth)
                + " deep; their requests are all in it here.");
        return result;
    }
    result.items = itemsV4(id, map, tally, walked, depth + 1);
    return result;
}

// Request groups that are their own ancestors through parent ids never hang from a
// workspace, so the walk doesn't see them; they are named in one note instead of vanishing.
std::vector<std::string> groupsInParentLoops(const Tree* resources, const WalkedIDs& walked)
{
    std::unordered_map<std::string, const Tree*> groups;
    for (const Tree& resource : elements(resources)) {
        // A group without an id names no parent, so it can't be in a loop.
        if (std::string id = idOf(resource); hasType(resource, "request_group") && !id.empty())
            groups.try_emplace(std::move(id), &resource);
    }
    // `unseen` comes first and is therefore zero, the value marks[id] gives to an id it hasn't
    // stored yet.
    enum class Mark { unseen, onPath, done };
    std::unordered_map<std::string, Mark> marks;
    std::vector<std::string> looped;
    for (const Tree& resource : elements(resources)) {
        if (!hasType(resource, "request_group"))
            continue;
        // Follow the parent chain; a group met again while on the chain closes a loop.
        std::vector<std::string> chain;
        std::string id = idOf(resource);
        // The chain ends at an id that belongs to no group, such as a workspace, or at a group
        // that already has a mark.
        while (groups.contains(id) && marks[id] == Mark::unseen) {
            marks[id] = Mark::onPath;
            chain.push_back(id);
            id = text(member(*groups.at(id), "parentId"), "");
        }
        // Earlier chains have been marked done, so onPath can only mean a group of this very
        // chain.
        if (groups.contains(id) && marks[id] == Mark::onPath) {
            // Naming starts at the group met twice; what comes before it merely leads into the
            // loop. With A inside B, B inside C and C inside B, the chain is A, B, C and the names
            // are B and C.
            for (auto loop = std::find(chain.begin(), chain.end(), id); loop != chain.end(); ++loop) {
                // A group whose id the walk did reach has been imported, so it isn't reported as
                // lost.
                if (!walked.contains(*loop))
                    looped.push_back(text(member(*groups.at(*loop), "name"), "Folder"));
            }
        }
        // Marking the chain done means no group is followed twice and a loop is named once,
        // whichever of its members comes up first.
        for (const std::string& visited : chain)
            marks[visited] = Mark::done;
    }
    return looped;
}

// The opening quote carries the comma, so two names give “A”, “B” with no separator before the
// first.
std::string loopNote(const std::vector<std::string>& names)
{
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "\u201C" : ", \u201C") + name + "\u201D";
    return "These folders are inside each other in a loop in this file, so they and what they hold "
           "weren\u2019t imported: "
        + list + ".";
}

// Requests and folders that hang from an id no resource of the file has (a workspace or folder
// left out of the export) are never reached from a workspace; they are counted for a note.
std::int64_t strandedItemCount(const Tree* resources)
{
    // Ids of all resource types are gathered before anything is counted, since a parent may come
    // later in the file than its child.
    std::set<std::string> ids;
    for (const Tree& resource : elements(resources))
        ids.insert(idOf(resource));
    std::int64_t count = 0;
    for (const Tree& resource : elements(resources)) {
        const std::string parent = text(member(resource, "parentId"), "");
        const bool isItem = hasType(resource, "request") || hasType(resource, "request_group")
            || hasType(resource, "websocket_request");
        // Adds 1 or 0. An item below a stranded folder has its parent in the file and isn't
        // counted again, and one without a parent isn't stranded.
        count += isItem && !parent.empty() && !ids.contains(parent);
    }
    return count;
}

std::string strandedNote(std::int64_t count)
{
    if (count == 1)
        return "1 request or folder in this file belongs to a workspace or folder that isn\u2019t in the file, so it "
               "and what it holds weren\u2019t imported.";
    return std::to_string(count)
        + " requests and folders in this file belong to a workspace or folder that isn\u2019t in the file, so they "
          "and what they hold weren\u2019t imported.";
}

void noteStrandedItems(const Tree* resources, Tally& tally)
{
    if (const std::int64_t count = strandedItemCount(resources); count > 0)
        tally.notes.push_back(strandedNote(count));
}

} // namespace

// The map holds pointers into the document, so the document must outlive it unchanged. Resources
// without a parent id are gathered under the empty string.
ChildrenMap childrenMap(const Tree* resources)
{
    ChildrenMap map;
    for (const Tree& resource : elements(resources))
        map[text(member(resource, "parentId"), "")].push_back(&resource);
    for (auto& [parent, list] : map) {
        // A stable sort keeps resources with equal keys in file order. Keys 5, missing and -1 come
        // out as -1, missing, 5.
        std::stable_sort(
            list.begin(), list.end(), [](const Tree* a, const Tree* b) { return metaSortKey(*a) < metaSortKey(*b); });
    }
    return map;
}

const std::vector<const Tree*>& children(std::string_view parent, const ChildrenMap& map)
{
    // Lives for the whole program, so a reference to it can be returned for a parent without
    // children.
    static const std::vector<const Tree*> none;
    const auto found = map.find(std::string(parent));
    return found == map.end() ? none : found->second;
}

// Gives an item for folders, requests and WebSocket requests. gRPC requests and test suites leave
// just a count, and any other type gives nothing, so whole child lists can be passed through
// without sorting out environments or cookie jars first.
std::optional<CollectionItem> itemV4(
    const Tree& resource, Tally& tally, const ChildrenMap& map, WalkedIDs& walked, int depth)
{
    const std::optional<std::string> type = text(member(resource, "_type"));
    if (type == "request_group")
        return folder(resource, tally, map, walked, depth);
    if (type == "request") {
        return request(resource, RequestKind::http, text(member(resource, "preRequestScript")),
            text(member(resource, "afterResponseScript")), encodeURLFlag(resource),
            text(member(resource, "settingFollowRedirects")), tally);
    }
    if (type == "websocket_request")
        return webSocketRequest(resource, tally, map, walked);
    if (type == "grpc_request")
        ++tally.grpcCount;
    else if (type == "unit_test_suite")
        tally.unitTestCount += suiteTestCount(resource, map, walked);
    return std::nullopt;
}

std::vector<CollectionItem> itemsV4(
    std::string_view parent, const ChildrenMap& map, Tally& tally, WalkedIDs& walked, int depth)
{
    std::vector<CollectionItem> items;
    for (const Tree* child : children(parent, map)) {
        if (std::optional<CollectionItem> item = itemV4(*child, tally, map, walked, depth))
            items.push_back(std::move(*item));
    }
    return items;
}

std::pair<std::vector<Variable>, std::vector<APIEnvironment>> environmentsV4(
    std::string_view parent, const ChildrenMap& map, Tally& tally)
{
    const std::vector<const Tree*>& candidates = children(parent, map);
    // The children are already sorted, so the first environment found is the one with the lowest
    // sort key. It becomes the base, and the environments directly below it become the separate
    // ones.
    const auto base = std::find_if(
        candidates.begin(), candidates.end(), [](const Tree* child) { return hasType(*child, "environment"); });
    if (base == candidates.end())
        return {};
    std::vector<APIEnvironment> environments;
    for (const Tree* child : children(idOf(**base), map)) {
        if (hasType(*child, "environment"))
            environments.push_back(environment(*child, tally));
    }
    std::vector<Variable> baseVariables = variables(member(**base, "data"), member(**base, "kvPairData"), tally);
    return { std::move(baseVariables), std::move(environments) };
}

// Looks at direct children alone and changes nothing but the tally, so calling it twice for one
// workspace would count its cookies and mock servers twice.
void extrasV4(std::string_view parent, const ChildrenMap& map, Tally& tally)
{
    for (const Tree* child : children(parent, map)) {
        if (hasType(*child, "cookie_jar"))
            tally.cookieCount += jarCookieCount(child);
        else if (hasType(*child, "api_spec")
            && !text::trimWhitespaceAndNewlines(text(member(*child, "contents"), "")).empty())
            tally.hasDesignDocument = true;
        else if (hasType(*child, "mock_server"))
            ++tally.mockServerCount;
    }
}

APICollection importV4(const Tree& document)
{
    Tally tally;
    const Tree* resources = member(document, "resources");
    const ChildrenMap map = childrenMap(resources);
    std::vector<const Tree*> workspaces;
    for (const Tree& resource : elements(resources)) {
        if (hasType(resource, "workspace"))
            workspaces.push_back(&resource);
    }
    WalkedIDs walked;

    // A single workspace becomes the collection itself, with its base variables as the
    // collection's defaults; otherwise each workspace becomes a folder.
    if (workspaces.size() == 1) {
        const Tree& workspace = *workspaces.front();
        const std::string id = idOf(workspace);
        APICollection collection(text(member(workspace, "name"), "Insomnia Collection"));
        collection.docs = text(member(workspace, "description"), "");
        // Recorded before the walk, so a folder below that carries the workspace's own id can't
        // start the same walk again.
        walked.insert(id);
        collection.items = itemsV4(id, map, tally, walked);
        std::tie(collection.defaults.variables, collection.environments) = environmentsV4(id, map, tally);
        extrasV4(id, map, tally);
        // Has to follow the walk, because the groups it reached are left out of the loop note.
        if (const std::vector<std::string> looped = groupsInParentLoops(resources, walked); !looped.empty())
            tally.notes.push_back(loopNote(looped));
        noteStrandedItems(resources, tally);
        // Taken last, when every step above has added its counts and notes.
        collection.problems = tally.allNotes();
        return collection;
    }

    APICollection collection("Insomnia Export");
    for (const Tree* workspace : workspaces) {
        const std::string id = idOf(*workspace);
        APIFolder folder("", text(member(*workspace, "name"), "Workspace"));
        folder.docs = text(member(*workspace, "description"), "");
        // A repeated workspace also skips its environments and extras, so neither comes across or
        // is counted a second time.
        if (!walked.insert(id).second) {
            tally.notes.push_back(repeatedNote(folder.name, emptyFolderOutcome));
            collection.items.push_back(std::move(folder));
            continue;
        }
        // The workspace's own folder takes up level 0, so its children start at depth 1.
        folder.items = itemsV4(id, map, tally, walked, 1);
        auto [baseVariables, environments] = environmentsV4(id, map, tally);
        folder.defaults.variables = std::move(baseVariables);
        for (APIEnvironment& environment : environments) {
            // Environments of all workspaces share one list, so the workspace name goes in front:
            // "Dev" in "Shop" becomes "Shop – Dev". The id is derived from the new name and must
            // be set after it.
            environment.name = folder.name + " \u2013 " + environment.name;
            environment.id = FileNames::safe(environment.name) + ".yml";
            collection.environments.push_back(std::move(environment));
        }
        collection.items.push_back(std::move(folder));
        extrasV4(id, map, tally);
    }
    // A workspace without an id has already walked what hangs from no parent.
    if (walked.insert("").second) {
        // Brings in what has no parent at the top level. Workspaces without a parent are in the
        // same list, but itemV4 gives nothing for them, so they don't appear twice.
        for (CollectionItem& item : itemsV4("", map, tally, walked))
            collection.items.push_back(std::move(item));
    }
    if (const std::vector<std::string> looped = groupsInParentLoops(resources, walked); !looped.empty())
        tally.notes.push_back(loopNote(looped));
    noteStrandedItems(resources, tally);
    if (workspaces.size() > 1) {
        // Goes to the front, so the user reads how the file was split before the notes about
        // single folders. Repeated workspaces are included in the number.
        tally.notes.insert(tally.notes.begin(),
            "This file has " + std::to_string(workspaces.size()) + " Insomnia workspaces; each is a folder here.");
    }
    collection.problems = tally.allNotes();
    return collection;
}

} // namespace vellumbry::Insomnia
