#include "storage/CollectionFiles.h"

#include "base/AtomicFile.h"
#include "storage/CollectionError.h"
#include "storage/OpenCollection.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>

namespace vellumbry {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const fs::path fixtures = fs::path(VELLUMBRY_FIXTURES) / "collections";

void copyFixture(const std::string& name, const fs::path& to)
{
    fs::copy(fixtures / name, to, fs::copy_options::recursive);
}

[[maybe_unused]] void write(const fs::path& file, std::string_view text)
{
    fs::create_directories(file.parent_path());
    writeFileAtomically(file, text);
}

std::string read(const fs::path& file)
{
    return readTextFile(file).value_or("<missing>");
}

// Every file's bytes and modification time, to see what a save touched.
std::map<std::string, std::pair<std::string, fs::file_time_type>> snapshot(const fs::path& folder)
{
    std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = { read(entry.path()), entry.last_write_time() };
    }
    return files;
}

// Sets every file's modification time into the past so a rewrite cannot go unnoticed.
void ageFiles(const fs::path& folder)
{
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            fs::last_write_time(entry.path(), past);
    }
}

std::vector<std::string> ids(const std::vector<CollectionItem>& items)
{
    std::vector<std::string> result;
    for (const CollectionItem& item : items) {
        result.push_back(item.id());
        if (const APIFolder* folder = item.folder()) {
            for (std::string& inner : ids(folder->items))
                result.push_back("  " + inner);
        }
    }
    return result;
}

void saveEverything(const APICollection& collection, const fs::path& folder)
{
    CollectionFiles::saveCollectionFile(collection, folder);
    for (const APIEnvironment& environment : collection.environments)
        CollectionFiles::saveEnvironment(environment, folder);
    for (const APIFolder* subfolder : collection.allFolders()) {
        if (subfolder->source)  // a directory without a folder file stays without one
            CollectionFiles::saveFolder(*subfolder, folder);
    }
    for (const APIRequest* request : collection.allRequests())
        CollectionFiles::saveRequest(*request, folder);
}

TEST(CollectionFiles, OpensTheOpenCollectionFixtureInTheUsersOrder)
{
    const APICollection collection = CollectionFiles::load(fixtures / "open-collection");
    EXPECT_EQ(collection.format, CollectionFormat::openCollection);
    EXPECT_EQ(collection.name, "Fixture API");
    EXPECT_EQ(collection.version, "2.1");
    EXPECT_TRUE(collection.problems.empty()) << collection.problems.front();
    EXPECT_EQ(ids(collection.items),
        (std::vector<std::string> {
            "folder:Users",
            "  folder:Users/Admin",
            "    request:Users/Admin/Delete user.yml",
            "  request:Users/Get user.yml",
            "  request:Users/Create user.yml",
            "folder:Realtime",
            "  request:Realtime/GraphQL query.yml",
            "  request:Realtime/Socket.yml",
            "  request:Realtime/MCP server.yml",
            "folder:Bodies",
            "  request:Bodies/Text.yml",
            "  request:Bodies/XML.yml",
            "  request:Bodies/SPARQL.yml",
            "  request:Bodies/Form.yml",
            "  request:Bodies/Multipart.yml",
            "  request:Bodies/File.yml",
        }));
    ASSERT_EQ(collection.environments.size(), 2u);
    EXPECT_EQ(collection.environments[0].id, "Local.yml");
    EXPECT_TRUE(collection.environments[0].variables[2].secret);
    EXPECT_EQ(collection.defaults.auth, Auth::bearer("{{token}}"));

    const APIRequest* getUser = collection.request("Users/Get user.yml");
    ASSERT_TRUE(getUser);
    EXPECT_EQ(getUser->params.size(), 2u);
    EXPECT_EQ(getUser->assertions.size(), 2u);
    EXPECT_EQ(getUser->docs, "Reads one user by id.");
    const std::vector<Body::Mode> modes { Body::Mode::text, Body::Mode::xml, Body::Mode::sparql,
        Body::Mode::formURLEncoded, Body::Mode::multipart, Body::Mode::file };
    const std::vector<Auth::Mode> auths { Auth::Mode::apikey, Auth::Mode::digest, Auth::Mode::apikey, Auth::Mode::none,
        Auth::Mode::other, Auth::Mode::inherit };
    const std::vector<const APIRequest*> bodies = APICollection::flattenRequests(collection.folder("Bodies")->items);
    ASSERT_EQ(bodies.size(), modes.size());
    for (std::size_t index = 0; index < bodies.size(); ++index) {
        EXPECT_EQ(bodies[index]->body.mode, modes[index]) << bodies[index]->id;
        EXPECT_EQ(bodies[index]->auth.mode, auths[index]) << bodies[index]->id;
    }
}

TEST(CollectionFiles, SavingAnUnchangedCollectionRewritesNoFile)
{
    const TempDir folder;
    copyFixture("open-collection", folder / "c");
    ageFiles(folder / "c");
    const auto before = snapshot(folder / "c");
    saveEverything(CollectionFiles::load(folder / "c"), folder / "c");
    EXPECT_EQ(snapshot(folder / "c"), before);
}

}  // namespace
}  // namespace vellumbry
