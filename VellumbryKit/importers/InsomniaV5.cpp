/*
 * Turns one parsed v5 document into a collection: importV5 picks the kind out of the type tag,
 * rejects what it can't use, then fills in items, variables and environments. Items come from
 * itemsV5 and itemV5, which call each other down through nested folders. One Tally is passed along
 * to count things such as gRPC requests and cookies, and its notes become the collection's
 * problems, so they are read last. Sorted lists hold pointers into the Tree, which must stay alive
 * and unchanged while they are used.
 */
#include "importers/InsomniaV5.h"

#include "building/TextRules.h"
#include "importers/InsomniaConversion.h"
#include "importers/InsomniaImportError.h"
#include "importers/InsomniaReading.h"
#include "model/FileNames.h"

#include <algorithm>
#include <string>

namespace vellumbry::Insomnia {

using namespace reading;

namespace {

// The first non-empty segment between slashes, so "collection.insomnia.rest/5.0" gives
// "collection.insomnia.rest" and a leading slash is skipped. A tag that is empty or holds nothing
// but slashes comes back as it is and then matches no known kind.
std::string kindOf(std::string_view type)
{
    std::size_t start = 0;
    while (start <= type.size()) {
        const std::size_t end = std::min(type.find('/', start), type.size());
        if (end > start)
            return std::string(type.substr(start, end - start));
        start = end + 1;
    }
    return std::string(type);
}

std::string kindNamed(std::string_view word)
{
    return std::string(word) + "." + std::string(typeTagDomain);
}

double sortKey(const Tree& element)
{
    return number(member(member(element, "meta"), "sortKey")).value_or(0);
}

// A suite without a list of tests counts as one, while an empty list counts as none: suites with
// three tests, an empty list and no list at all give 3 + 0 + 1 = 4.
std::int64_t unitTestCount(const Tree* suites)
{
    std::int64_t count = 0;
    for (const Tree& suite : elements(suites)) {
        const Tree* tests = member(suite, "tests");
        count += tests && tests->arrayValue() ? static_cast<std::int64_t>(tests->arrayValue()->size()) : 1;
    }
    return count;
}

std::optional<std::string> scriptText(const Tree& item, std::string_view key)
{
    return text(member(member(item, "scripts"), key));
}

} // namespace

bool sortKeyOrder(const Tree& a, const Tree& b)
{
    return sortKey(a) < sortKey(b);
}

std::vector<const Tree*> sortedBySortKey(std::span<const Tree> list)
{
    std::vector<const Tree*> sorted;
    sorted.reserve(list.size());
    for (const Tree& element : list)
        sorted.push_back(&element);
    // The sort must be stable: elements without a sort key all compare as 0 and would otherwise
    // lose their document order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Tree* a, const Tree* b) { return sortKeyOrder(*a, *b); });
    return sorted;
}

std::optional<CollectionItem> itemV5(const Tree& item, Tally& tally)
{
    const std::string id = text(member(member(item, "meta"), "id"), "");
    const std::optional<std::string> preRequest = scriptText(item, "preRequest");
    const std::optional<std::string> afterResponse = scriptText(item, "afterResponse");
    // Tested before anything else, so an element with a list of children is a folder whatever its
    // id or URL says. A "children" that isn't a list falls through and is read as a request.
    if (const Tree* children = member(item, "children"); children && children->arrayValue()) {
        APIFolder folder("", text(member(item, "name"), "Folder"));
        folder.docs = text(member(member(item, "meta"), "description"), "");
        folder.defaults = folderDefaults(item, preRequest, afterResponse, tally);
        folder.items = itemsV5(*children, tally);
        return folder;
    }
    // Any one of the three signs is enough. The count is taken here because the empty result makes
    // itemsV5 drop the element without a trace.
    if (id.starts_with("greq_") || member(item, "protoMethodName") || member(item, "reflectionApi")) {
        ++tally.grpcCount;
        return std::nullopt;
    }
    const std::string url = text::lowercased(text(member(item, "url"), ""));
    const bool webSocket = id.starts_with("ws-req") || url.starts_with("ws://") || url.starts_with("wss://");
    const Tree* settings = member(item, "settings");
    const Tree* encodeURL = member(settings, "encodeUrl");
    return request(item, webSocket ? RequestKind::websocket : RequestKind::http, preRequest, afterResponse,
        encodeURL ? encodeURL->boolValue() : std::nullopt, text(member(settings, "followRedirects")), tally);
}

std::vector<CollectionItem> itemsV5(const Tree& list, Tally& tally)
{
    std::vector<CollectionItem> items;
    for (const Tree* element : sortedBySortKey(elements(&list))) {
        if (std::optional<CollectionItem> item = itemV5(*element, tally))
            items.push_back(std::move(*item));
    }
    return items;
}

APIEnvironment environment(const Tree& node, Tally& tally)
{
    std::optional<std::string> color = text(member(node, "color"));
    // An empty color is treated like a missing one.
    if (color && color->empty())
        color.reset();
    std::string name = text(member(node, "name"), "Environment");
    std::vector<Variable> rows = variables(member(node, "data"), member(node, "kvPairData"), tally);
    // The id has to be built before the name is moved into the environment below.
    std::string id = FileNames::safe(name) + ".yml";
    return APIEnvironment(std::move(id), std::move(name), std::move(color), std::move(rows));
}

std::int64_t jarCookieCount(const Tree* jar)
{
    const Tree* cookies = member(jar, "cookies");
    return cookies && cookies->arrayValue() ? static_cast<std::int64_t>(cookies->arrayValue()->size()) : 0;
}

APICollection importV5(const Tree& document, std::string_view type)
{
    Tally tally;
    const std::string kind = kindOf(type);
    const Tree* list = member(document, "collection");
    const bool hasItems = !elements(list).empty();
    const Tree* environments = member(document, "environments");
    const bool isDesignDocument = kind == kindNamed("spec");
    const bool isEnvironment = kind == kindNamed("environment");
    if (kind == kindNamed("mock"))
        throw ImportError::unknownType(kind);
    if (isDesignDocument && member(document, "spec"))
        tally.hasDesignDocument = true;
    // A design document or environment file is accepted when it has at least one item or an
    // "environments" entry. A collection file passes even when empty.
    if ((isDesignDocument || isEnvironment) && !hasItems && !environments)
        throw ImportError::unknownType(kind);
    if (!isDesignDocument && !isEnvironment && kind != kindNamed("collection"))
        throw ImportError::unknownType(kind);

    APICollection collection(text(member(document, "name"), "Insomnia Collection"));
    collection.docs = text(member(member(document, "meta"), "description"), "");
    if (list && list->arrayValue())
        collection.items = itemsV5(*list, tally);
    if (environments) {
        // The base environment's own data become the collection's variables; each sub-environment
        // becomes a separate environment.
        collection.defaults.variables
            = variables(member(environments, "data"), member(environments, "kvPairData"), tally);
        for (const Tree& sub : elements(member(environments, "subEnvironments")))
            collection.environments.push_back(environment(sub, tally));
    }
    tally.cookieCount += jarCookieCount(member(document, "cookieJar"));
    tally.unitTestCount += unitTestCount(member(document, "testSuites"));
    // Read only after all the counting above, or the later counts would be absent from the notes.
    collection.problems = tally.allNotes();
    return collection;
}

} // namespace vellumbry::Insomnia
