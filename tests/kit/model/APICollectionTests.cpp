/*
 * Checks the collection tree: walking it, looking things up by id, and changing it through update,
 * insert and remove. Most tests build a fresh example() tree, apply one operation and compare the
 * ids that remain, using the helpers that turn requests, folders or items into lists of strings.
 * Requests and folders are looked up by their full path id, whereas remove takes an item id with a
 * "request:" or "folder:" prefix. Operations that find no target are expected to leave the
 * collection equal to what it was.
 */
#include "model/APICollection.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

// The id doubles as the name, so a lookup by id can be checked through either.
APIRequest request(const std::string& id)
{
    return APIRequest(id, id, RequestKind::http, "GET", "https://example.com/" + id);
}

// [R1, F1 (R2, F2 (R3)), R4]
APICollection example()
{
    // Built from the inside out because a folder takes its items by value: f2 has to be complete
    // before it goes into f1.
    APIFolder f2("F1/F2", "F2", { request("F1/F2/R3.yml") });
    APIFolder f1("F1", "F1", { request("F1/R2.yml"), f2 });
    return APICollection("Example", { request("R1.yml"), f1, request("R4.yml") });
}

std::vector<std::string> requestIDs(const std::vector<const APIRequest*>& requests)
{
    std::vector<std::string> ids;
    for (const APIRequest* request : requests)
        ids.push_back(request->id);
    return ids;
}

std::vector<std::string> folderIDs(const std::vector<const APIFolder*>& folders)
{
    std::vector<std::string> ids;
    for (const APIFolder* folder : folders)
        ids.push_back(folder->id);
    return ids;
}

// Lists one level only and gives prefixed item ids, unlike the two helpers above, which give the
// plain ids of whatever list they get.
std::vector<std::string> itemIDs(const std::vector<CollectionItem>& items)
{
    std::vector<std::string> ids;
    for (const CollectionItem& item : items)
        ids.push_back(item.id());
    return ids;
}

TEST(APICollection, NewValuesStartEmpty)
{
    const APICollection collection("C");
    EXPECT_EQ(collection.version, std::nullopt);
    EXPECT_TRUE(collection.defaults.isEmpty());
    EXPECT_EQ(collection.format, CollectionFormat::openCollection);
    EXPECT_TRUE(collection.problems.empty());
    const APIFolder folder("a", "A");
    EXPECT_EQ(folder.defaults.auth.mode, Auth::Mode::none);
    EXPECT_EQ(folder.seq, std::nullopt);
}

TEST(APICollection, FlatteningWalksInPreOrder)
{
    // A folder's contents come right where the folder stands, so R3 inside F1/F2 precedes R4 at
    // the top.
    const APICollection collection = example();
    EXPECT_EQ(requestIDs(collection.allRequests()),
        (std::vector<std::string> { "R1.yml", "F1/R2.yml", "F1/F2/R3.yml", "R4.yml" }));
    EXPECT_EQ(folderIDs(collection.allFolders()), (std::vector<std::string> { "F1", "F1/F2" }));
    EXPECT_EQ(collection.request("F1/F2/R3.yml")->name, "F1/F2/R3.yml");
    // The last path component alone is not an id; the same goes for "F2" below.
    EXPECT_EQ(collection.request("R3.yml"), nullptr);
    EXPECT_EQ(collection.folder("F1/F2")->name, "F2");
    EXPECT_EQ(collection.folder("F2"), nullptr);
}

TEST(APICollection, ItemIdentitiesKeepFoldersAndRequestsApart)
{
    // Both have the plain id "dir"; the prefix is what keeps their item ids from clashing.
    const CollectionItem folder = APIFolder("dir", "Dir");
    const CollectionItem file = request("dir");
    EXPECT_EQ(folder.id(), "folder:dir");
    EXPECT_EQ(file.id(), "request:dir");
    EXPECT_EQ(folder.name(), "Dir");
    EXPECT_NE(folder, file);
    EXPECT_EQ(CollectionItem::folderItemID("a/b"), "folder:a/b");
    EXPECT_EQ(CollectionItem::requestItemID("a/r.yml"), "request:a/r.yml");
}

TEST(APICollection, EnclosingFoldersOutermostFirst)
{
    // The second collection has a folder a/b but no folder a, to show that a missing ancestor is
    // skipped and does not end the search.
    const APICollection both("C", { APIFolder("a", "a", { APIFolder("a/b", "b", { request("a/b/r.yml") }) }) });
    const APICollection inner("C", { APIFolder("a/b", "b", { request("a/b/r.yml") }) });
    struct Case {
        const APICollection& collection;
        std::string along;
        std::vector<std::string> expected;
    };
    // The last component is taken as the item itself, not as an enclosing folder, so "a/b" gives
    // only "a". Empty components are ignored: "a//b/r.yml" and "/a/b/r.yml" give the same as
    // "a/b/r.yml", and "a/b/" the same as "a/b".
    const Case cases[] = {
        { both, "a/b/r.yml", { "a", "a/b" } },
        { inner, "a/b/r.yml", { "a/b" } },
        { both, "r.yml", {} },
        { both, "a//b/r.yml", { "a", "a/b" } },
        { both, "/a/b/r.yml", { "a", "a/b" } },
        { both, "a/b/", { "a" } },
        { both, "a/b", { "a" } },
        { both, "", {} },
    };
    for (const Case& test : cases)
        EXPECT_EQ(folderIDs(test.collection.folders(test.along)), test.expected) << test.along;
}

TEST(APICollection, UpdateReplacesTheFirstMatchOnly)
{
    APICollection collection = example();
    APIRequest changed = request("F1/F2/R3.yml");
    changed.url = "https://changed.example";
    collection.update(changed);
    EXPECT_EQ(collection.request("F1/F2/R3.yml")->url, "https://changed.example");
    // Still four requests: the changed one took the old one's place and was not added beside it.
    EXPECT_EQ(collection.allRequests().size(), 4u);

    // An id that isn't in the tree changes nothing; update does not insert.
    const APICollection before = collection;
    collection.update(request("nowhere.yml"));
    EXPECT_EQ(collection, before);
}

TEST(APICollection, UpdatingAFolderReplacesItsItems)
{
    APICollection collection = example();
    // The replacement has no items, and nothing is merged from the old folder, so R2, F2 and R3 go
    // with it.
    APIFolder emptied("F1", "Renamed");
    collection.update(emptied);
    ASSERT_NE(collection.folder("F1"), nullptr);
    EXPECT_EQ(collection.folder("F1")->name, "Renamed");
    EXPECT_TRUE(collection.folder("F1")->items.empty());
    EXPECT_EQ(collection.folder("F1/F2"), nullptr);
    EXPECT_EQ(requestIDs(collection.allRequests()), (std::vector<std::string> { "R1.yml", "R4.yml" }));

    APICollection nested = example();
    // Copies the folder out, since folder() gives a pointer into the collection, then puts the
    // edited copy back by its id.
    APIFolder f2 = *nested.folder("F1/F2");
    f2.docs = "inner";
    nested.update(f2);
    EXPECT_EQ(nested.folder("F1/F2")->docs, "inner");

    const APICollection before = example();
    APICollection unchanged = before;
    unchanged.update(APIFolder("F9", "F9"));
    EXPECT_EQ(unchanged, before);
}

TEST(APICollection, InsertAppendsAtTheTopOrInsideOneFolder)
{
    struct Case {
        std::string folder;
        std::vector<std::string> top;
        std::vector<std::string> f1;
        std::vector<std::string> f2;
    };
    const std::vector<std::string> top = { "request:R1.yml", "folder:F1", "request:R4.yml" };
    const std::vector<std::string> f1 = { "request:F1/R2.yml", "folder:F1/F2" };
    const std::vector<std::string> f2 = { "request:F1/F2/R3.yml" };
    // An empty folder id means the top level. With "F3", which doesn't exist, the request is
    // dropped and not put at the top. In each case the levels that aren't the target must stay as
    // they were.
    const Case cases[] = {
        { "", { "request:R1.yml", "folder:F1", "request:R4.yml", "request:new.yml" }, f1, f2 },
        { "F1/F2", top, f1, { "request:F1/F2/R3.yml", "request:new.yml" } },
        { "F1", top, { "request:F1/R2.yml", "folder:F1/F2", "request:new.yml" }, f2 },
        { "F3", top, f1, f2 },
    };
    for (const Case& test : cases) {
        APICollection collection = example();
        collection.insert(request("new.yml"), test.folder);
        EXPECT_EQ(itemIDs(collection.items), test.top) << test.folder;
        EXPECT_EQ(itemIDs(collection.folder("F1")->items), test.f1) << test.folder;
        EXPECT_EQ(itemIDs(collection.folder("F1/F2")->items), test.f2) << test.folder;
    }
}

TEST(APICollection, RemoveTakesEveryMatchAtEveryDepth)
{
    struct Case {
        std::string itemID;
        std::vector<std::string> requests;
        std::vector<std::string> folders;
    };
    const std::vector<std::string> all = { "R1.yml", "F1/R2.yml", "F1/F2/R3.yml", "R4.yml" };
    // Prefix and id must both match: "F1/R2.yml" has no prefix, "request:F1" names a folder and
    // "folder:R1.yml" a request, so these three remove nothing. "folder:F1" takes the whole
    // subtree with it, including F1/F2 and R3.
    const Case cases[] = {
        { "request:F1/R2.yml", { "R1.yml", "F1/F2/R3.yml", "R4.yml" }, { "F1", "F1/F2" } },
        { "F1/R2.yml", all, { "F1", "F1/F2" } },
        { "folder:F1", { "R1.yml", "R4.yml" }, {} },
        { "folder:F1/F2", { "R1.yml", "F1/R2.yml", "R4.yml" }, { "F1" } },
        { "request:F1", all, { "F1", "F1/F2" } },
        { "folder:R1.yml", all, { "F1", "F1/F2" } },
    };
    for (const Case& test : cases) {
        APICollection collection = example();
        collection.remove(test.itemID);
        EXPECT_EQ(requestIDs(collection.allRequests()), test.requests) << test.itemID;
        EXPECT_EQ(folderIDs(collection.allFolders()), test.folders) << test.itemID;
    }

    // Duplicate ids (which the loaders never make) all go.
    APICollection duplicates("C", { request("r.yml"), APIFolder("f", "f", { request("r.yml") }), request("r.yml") });
    duplicates.remove("request:r.yml");
    // The folder stays although its only item is gone.
    EXPECT_EQ(itemIDs(duplicates.items), (std::vector<std::string> { "folder:f" }));
    EXPECT_TRUE(duplicates.folder("f")->items.empty());
}

TEST(APICollection, EqualityCoversProblemsSourceAndNestedRows)
{
    const APICollection collection = example();
    APICollection other = example();
    EXPECT_EQ(collection, other);
    // Equal collections must hash alike, or hashed containers would treat them as different keys.
    EXPECT_EQ(collection.hash(), other.hash());

    // From here each change is made on a fresh example(), so every inequality comes from one field
    // alone.
    other.problems = { "\u201Cbad.yml\u201D could not be read." };
    EXPECT_NE(collection, other);
    other = example();
    other.source = Tree::object({});
    EXPECT_NE(collection, other);
    other = example();
    other.format = CollectionFormat::bru;
    EXPECT_NE(collection, other);

    // Rows made again with new identifiers keep the collection equal.
    APICollection withHeaders = example();
    APIRequest changed = *withHeaders.request("F1/F2/R3.yml");
    changed.headers = { KeyValue("A", "1") };
    withHeaders.update(changed);
    APICollection remade = withHeaders;
    // The same header built a second time gets another row identifier, so the two collections
    // differ in that and nothing else.
    changed.headers = { KeyValue("A", "1") };
    remade.update(changed);
    EXPECT_EQ(withHeaders, remade);
    EXPECT_EQ(withHeaders.hash(), remade.hash());

    APIFolder folder("a", "A");
    APIFolder seqZero = folder;
    // 0.0 and -0.0 compare equal but have different bits, so a hash taken straight from the bits
    // would break the rule that equal values hash alike. An unset seq is still distinct from zero.
    seqZero.seq = 0.0;
    APIFolder seqNegativeZero = folder;
    seqNegativeZero.seq = -0.0;
    EXPECT_EQ(seqZero, seqNegativeZero);
    EXPECT_EQ(seqZero.hash(), seqNegativeZero.hash());
    EXPECT_NE(folder, seqZero);
}

}  // namespace
}  // namespace vellumbry
