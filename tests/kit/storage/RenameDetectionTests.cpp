// Which files that went and came are one file moved, held against Git's own rename detection:
// the same files in two folders, compared by `git diff --no-index -M`.
#include "storage/RenameDetection.h"

#include "base/AtomicFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace vellumbry::CollectionFiles {
namespace {

namespace fs = std::filesystem;

// Builds the YAML of one saved request. `more` is appended straight after the URL line, so it must
// be indented as a child of `http` and end with its own newline.
std::string requestText(const std::string& name, int seq, const std::string& url, const std::string& more = {})
{
    return "info:\n  name: " + name + "\n  type: http\n  seq: " + std::to_string(seq)
        + "\n\nhttp:\n  method: GET\n  url: " + url + "\n" + more;
}

const std::string teamHeader = "  headers:\n    - name: X-Team\n      value: platform\n";
// The `data` line is 186 bytes long, 187 with its newline. Git's rename scoring cuts text at
// newlines and after 64 bytes, so this line falls into pieces of 64, 64 and 59 bytes, and the page
// number lies in the last one. Changing it leaves the first two pieces in common, which a
// comparison by whole lines would miss.
const std::string longBody
    = "  body:\n    type: json\n    data: '{\"query\": \"" + std::string(150, 'q') + "\", \"page\": 1}'\n";

// What Git calls renames between the files of `went` (in folder a) and `came` (in folder b): each
// with its score in percent.
std::map<std::string, std::pair<std::string, int>> gitRenames(
    const std::vector<FileText>& went, const std::vector<FileText>& came)
{
    // The two sides live in separate folders, so `Users.yml` and `users.yml` can both exist even
    // where the file system ignores case.
    vellumbry::testing::TempDir folder;
    fs::create_directories(folder / "a");
    fs::create_directories(folder / "b");
    // No folders are made below `a` and `b`, so a path with a slash must be flattened by the
    // caller first.
    for (const FileText& file : went)
        writeFileAtomically(folder / "a" / file.path, file.text);
    for (const FileText& file : came)
        writeFileAtomically(folder / "b" / file.path, file.text);
    // Changing into the folder first makes Git print paths as `a/...` and `b/...`, whose
    // two-character prefix is cut off below. Switching off `core.autocrlf` keeps a user's setting
    // from altering line endings and so the scores. A bare `-M` takes Git's default threshold of
    // 50%.
    const std::string command
        = "cd '" + folder.path().string() + "' && git -c core.autocrlf=false diff --no-index -M --name-status a b 2>&1";
    // If the pipe can't be opened, the loop reads nothing and the result is an empty map, which
    // fails the cases that expect a move.
    std::FILE* git = ::popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    for (std::size_t read; git && (read = std::fread(buffer, 1, sizeof buffer, git)) > 0;)
        output.append(buffer, read);
    // With `--no-index` Git exits with 1 when the folders differ, the ordinary outcome here, so
    // the exit status isn't used.
    if (git)
        ::pclose(git);
    std::map<std::string, std::pair<std::string, int>> renames;
    std::istringstream lines(output);
    // A rename line has three fields, such as `R052 a/Users.yml b/users.yml`, while an addition or
    // deletion has two. Fields are split at whitespace, so the paths in the cases must contain
    // none.
    for (std::string status, from, to; lines >> status;) {
        if (status.front() != 'R') {
            lines >> from;
            continue;
        }
        lines >> from >> to;
        // `a/Users.yml` becomes `Users.yml`, and `R052` becomes 52.
        renames[from.substr(2)] = { to.substr(2), std::stoi(status.substr(1)) };
    }
    return renames;
}

TEST(RenameDetection, AFileGoneAndOneComeAreAMoveWhereGitSaysSo)
{
    // `renames` maps each old path to its new one; an empty map means that neither detector may
    // find a move.
    struct Case {
        const char* name;
        std::vector<FileText> went;
        std::vector<FileText> came;
        std::map<std::string, std::string> renames;
    };
    // The scores are shared bytes over the size of the larger file. In the first case 93 of 145
    // bytes stay, about 64%. In the second the unchanged lines make up 49 of 93 bytes, about 52%,
    // so a few more changed bytes would drop it below the threshold.
    const std::vector<Case> cases {
        { "moved, and a header added in the same commit",
            { { "People.yml", requestText("Users", 1, "https://api.test/users") } },
            { { "Members.yml", requestText("Users", 1, "https://api.test/users", teamHeader) } },
            { { "People.yml", "Members.yml" } } },
        { "renamed in case, its name and URL rewritten: just alike enough",
            { { "Users.yml", requestText("Users", 1, "https://api.test/users") } },
            { { "users.yml", requestText("users", 1, "https://theirs.test") } }, { { "Users.yml", "users.yml" } } },
        { "one request gone, another come", { { "Orders.yml", requestText("Orders", 2, "https://api.test/orders") } },
            { { "Invoices.yml", requestText("Invoices", 3, "https://api.test/invoices") } }, {} },
        { "a long line changed in its last piece",
            { { "Search.yml", requestText("Search", 4, "https://api.test/search", longBody) } },
            { { "Find.yml",
                requestText("Search", 4, "https://api.test/search",
                    "  body:\n    type: json\n    data: '{\"query\": \"" + std::string(150, 'q')
                        + "\", \"page\": 2}'\n") } },
            { { "Search.yml", "Find.yml" } } },
        { "two moves at once, each to the one most like it",
            { { "Users.yml", requestText("Users", 1, "https://api.test/users", teamHeader) },
                { "Orders.yml", requestText("Orders", 2, "https://api.test/orders", longBody) } },
            { { "people/Users.yml", requestText("Users", 1, "https://api.test/v2/users", teamHeader) },
                { "shop/Orders.yml", requestText("Orders", 2, "https://api.test/v2/orders", longBody) } },
            { { "Users.yml", "people/Users.yml" }, { "Orders.yml", "shop/Orders.yml" } } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(renames(test.went, test.came), test.renames);

        // Git agrees on every pair, and on how alike it is.
        std::vector<FileText> cameFlat = test.came;
        for (FileText& file : cameFlat)
            std::replace(file.path.begin(), file.path.end(), '/', '_');
        const auto byGit = gitRenames(test.went, cameFlat);
        // Equal sizes, together with the lookup of each expected pair below, rule out extra
        // renames on Git's side.
        EXPECT_EQ(byGit.size(), test.renames.size());
        for (const auto& renamed : test.renames) {
            const std::string& from = renamed.first;
            const std::string& to = renamed.second;
            const auto found = byGit.find(from);
            ASSERT_NE(found, byGit.end()) << from;
            std::string flat = to;
            std::replace(flat.begin(), flat.end(), '/', '_');
            EXPECT_EQ(found->second.first, flat);
            // The result of the search is dereferenced unchecked, so each path in a case's
            // `renames` must also appear in its `went` or `came` list.
            const auto named = [](const std::vector<FileText>& files, const std::string& path) {
                return *std::find_if(
                    files.begin(), files.end(), [&](const FileText& file) { return file.path == path; });
            };
            const FileText gone = named(test.went, from);
            const FileText come = named(test.came, to);
            // Git cuts its percentage down to a whole number, hence the floor: 49/93 is 0.5269 and
            // must match a score of 52, not 53.
            EXPECT_EQ(static_cast<int>(std::floor(similarity(gone.text, come.text) * 100)), found->second.second);
        }
    }
}

// Both candidates have the same text, so their scores are equal and nothing favours one of them.
// The last checks pin the ends of the scale: two empty texts are fully alike, and an empty text
// shares nothing with a full one.
TEST(RenameDetection, AFileAsLikeTwoOthersMovedToNeither)
{
    const std::string users = requestText("Users", 1, "https://api.test/users", teamHeader);
    EXPECT_TRUE(renames({ { "Users.yml", users } }, { { "People.yml", users + "\n" }, { "Members.yml", users + "\n" } })
                    .empty());
    EXPECT_DOUBLE_EQ(similarity(users, users), 1);
    EXPECT_DOUBLE_EQ(similarity("", ""), 1);
    EXPECT_DOUBLE_EQ(similarity(users, ""), 0);
}

} // namespace
} // namespace vellumbry::CollectionFiles
