/*
 * Pins the collection-level files: the root file, folders, environments, the items listed inside
 * one file, and request defaults. Values read from a tree remember it, so writing them keeps keys
 * the model has no field for and replaces those that changed. Names and ids are filled in from the
 * file path, or the other way round for entries that have no file of their own.
 */
#include "storage/OpenCollection.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

using namespace OpenCollection;

Tree yaml(std::string_view text)
{
    return Tree::parseYAML(text);
}

TEST(OpenCollectionRoot, ReadsDefaultsAndWritesTheKnownShape)
{
    // The opencollection key does not supply the collection's version, which stays unset. A
    // numeric name is taken as text, and a list falls back to the default name.
    const APICollection bare = readCollection(yaml("{opencollection: 1.0.0}"));
    EXPECT_EQ(bare.name, "Untitled Collection");
    EXPECT_EQ(bare.version, std::nullopt);
    EXPECT_EQ(bare.defaults, RequestDefaults {});
    EXPECT_EQ(readCollection(yaml("{info: {name: 2024}}")).name, "2024");
    EXPECT_EQ(readCollection(yaml("{info: {name: [a]}}")).name, "Untitled Collection");

    EXPECT_EQ(writeCollection(APICollection("New")),
        yaml("{opencollection: 1.0.0, info: {name: New}, bundled: false, extensions: {}}"));

    APICollection old = readCollection(yaml(R"(
opencollection: 0.9
info: {name: Old}
config: {proxy: {inherit: true}}
items: [{info: {name: A, type: http}, http: {url: x}}]
bundled: true
)"));
    // Items listed in the root are read, but the write below leaves them out and sets bundled to
    // false. The config block has no part in the change and stays.
    EXPECT_EQ(old.items.size(), 1u);
    old.docs = "Read me.";
    // The version stays as the file names it, and a file without extensions gets none.
    EXPECT_EQ(writeCollection(old), yaml(R"(
opencollection: 0.9
info: {name: Old}
docs: {content: Read me., type: text/markdown}
bundled: false
config: {proxy: {inherit: true}}
)"));
}

TEST(OpenCollectionRoot, EnvironmentsListedInTheRootFileStayThere)
{
    const Tree root = yaml(R"(
info: {name: C}
config:
  environments:
    - name: Staging
      variables: [{name: a, value: b}]
    - variables: []
  proxy: {inherit: true}
)");
    const APICollection collection = readCollection(root);
    ASSERT_EQ(collection.environments.size(), 2u);
    // Ids are made from the name plus ".yml", with Untitled standing in for a missing name. That
    // name is not added to the config on writing.
    EXPECT_EQ(collection.environments[0].id, "Staging.yml");
    EXPECT_EQ(collection.environments[1].id, "Untitled.yml");
    EXPECT_EQ(*writeCollection(collection)["config"], *root["config"]);
}

TEST(OpenCollectionFolder, KeepsExtraKeysAndWritesBackUnchangedFolders)
{
    const Tree file = yaml(R"(
meta: {owner: team}
info: {name: Users, description: people, type: folder, seq: 3, tags: [a, 1, true, {x: y}]}
docs: plain docs
)");
    APIFolder folder = readFolder(file, "Users");
    EXPECT_EQ(folder.seq, 3.0);
    // Scalars become text tags and the mapping is skipped, yet the unchanged folder is written
    // with its original tags, mapping included.
    EXPECT_EQ(folder.tags, (std::vector<std::string> { "a", "1", "true" }));
    EXPECT_EQ(writeFolder(folder), file);

    folder.name = "People";
    folder.tags.clear();
    // Clearing the tags removes the whole key, with the mapping that had not been read as a tag.
    // The description, meta and docs are untouched.
    EXPECT_EQ(writeFolder(folder), yaml(R"(
meta: {owner: team}
info: {name: People, description: people, type: folder, seq: 3}
docs: plain docs
)"));
    // The missing name is the last part of the path, and neither "two" nor 1_000 counts as a
    // number for seq.
    EXPECT_EQ(readFolder(yaml("{info: {seq: two}}"), "a/b").name, "b");
    EXPECT_EQ(readFolder(yaml("{info: {seq: 1_000}}"), "a").seq, std::nullopt);
}

TEST(OpenCollectionEnvironment, WritesNameColorAndVariables)
{
    APIEnvironment environment = readEnvironment(yaml("{name: Dev, color: red, extends: Base, variables: [{name: a, value: b}]}"), "dev.yml");
    EXPECT_EQ(environment.id, "dev.yml");
    environment.color.reset();
    environment.variables.clear();
    // A reset color loses its key, but cleared variables stay as an empty list. The unmodelled
    // extends is kept.
    EXPECT_EQ(writeEnvironment(environment), yaml("{name: Dev, extends: Base, variables: []}"));
    EXPECT_EQ(readEnvironment(yaml("{}"), "Prod.yml").name, "Prod");
}

TEST(OpenCollectionItems, SingleFileItemsGetUniqueIdsPerLevel)
{
    const Tree items = yaml(R"(
- {info: {name: Get}, http: {url: a}}
- {info: {name: get}, http: {url: b}}
- {info: {name: Users, type: folder}, items: [{info: {name: Get}, http: {url: c}}]}
- {info: {name: Users}, http: {url: d}}
- {info: {name: Stream, type: grpc}}
- {info: {name: Stream}, http: {url: e}}
- {info: {name: Empty, type: folder}}
)");
    const std::vector<CollectionItem> read = readItems(&items, "");
    std::vector<std::string> ids;
    for (const CollectionItem& item : read)
        ids.push_back(item.id());
    // Ids are compared without regard to case, so get becomes "get 2.yml". The folder Users and
    // the request "Users.yml" do not clash. The grpc entry is left out but still uses up its name,
    // which is why the next one is "Stream 2.yml".
    EXPECT_EQ(ids,
        (std::vector<std::string> { "request:Get.yml", "request:get 2.yml", "folder:Users", "request:Users.yml",
            "request:Stream 2.yml", "folder:Empty" }));
    // Numbering starts afresh inside a folder, so this Get needs no suffix.
    EXPECT_EQ(read[2].folder()->items.front().id(), "request:Users/Get.yml");
    // The children live in the folder's items, so its source is kept without them and cannot bring
    // back stale ones.
    EXPECT_EQ((*read[2].folder()->source)["items"], nullptr);
}

TEST(OpenCollectionDefaults, AuthKeepsItsLayoutWhileUnchanged)
{
    const Tree block = yaml("{auth: {type: bearer, bearer: {token: t}}, headers: [{name: A, value: b}], extra: 1}");
    RequestDefaults defaults = readDefaults(&block);
    EXPECT_EQ(*writeDefaults(defaults, &block), block);
    defaults.headers.clear();
    defaults.auth = Auth::none();
    // Empty headers and an auth of none remove their keys; the unmodelled extra is enough to keep
    // the block. With defaults and no block there is no tree.
    EXPECT_EQ(*writeDefaults(defaults, &block), yaml("{extra: 1}"));
    EXPECT_FALSE(writeDefaults(RequestDefaults {}, nullptr));
}

}  // namespace
}  // namespace vellumbry
