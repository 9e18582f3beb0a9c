/*
 * Checks the summary pages for folders and collections, and the sentences on them. The
 * SummaryTexts functions turn counts and defaults into text and are tested with plain values. The
 * page tests build a FolderSummary or CollectionSummary on an opened workspace and look up its
 * labels and buttons by object name or by text. To change what a page shows, a test copies the
 * collection, edits the copy and hands it back with setCollection; a page that is already open
 * must then follow.
 */
#include "SheetTestSupport.h"

#include "sheets/Summaries.h"
#include "sheets/SummaryTexts.h"

#include "storage/CollectionFiles.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace vellumbry::app::testing {
namespace {

// Makes defaults with a given number of parts. The names (X-0, X-1, v0) and values are filler,
// since the summary line only counts them.
RequestDefaults defaults(std::size_t headers, Auth::Mode mode, std::size_t variables, std::string script)
{
    RequestDefaults made;
    for (std::size_t i = 0; i < headers; ++i)
        made.headers.emplace_back("X-" + std::to_string(i), "v");
    made.auth.mode = mode;
    for (std::size_t i = 0; i < variables; ++i)
        made.variables.emplace_back("v" + std::to_string(i), "1");
    made.scripts.beforeRequest = std::move(script);
    return made;
}

TEST(SummaryTexts, defaultsLineNamesEachPartInOrder)
{
    struct Case {
        RequestDefaults defaults;
        const char* line;
    };
    // The order is headers, auth, variables, scripts, and a part with nothing in it is left out. A
    // script of blanks and line breaks counts as none, as the third case shows. Inherited auth
    // isn't named either, so the last case is left with the opening words alone.
    const Case cases[] = {
        { defaults(2, Auth::Mode::bearer, 1, "bru.setVar('a', 1)"),
            "Gives its requests: 2 headers, Bearer Token, 1 variable, scripts" },
        { defaults(0, Auth::Mode::basic, 0, ""), "Gives its requests: Basic Auth" },
        { defaults(1, Auth::Mode::apikey, 3, " \n\t"), "Gives its requests: 1 header, API Key, 3 variables" },
        { defaults(0, Auth::Mode::digest, 0, ""), "Gives its requests: Digest Auth" },
        { defaults(0, Auth::Mode::other, 0, ""), "Gives its requests: Other" },
        { defaults(0, Auth::Mode::inherit, 0, ""), "Gives its requests: " },
    };
    for (const Case& entry : cases)
        EXPECT_EQ(SummaryTexts::defaults(entry.defaults).toStdString(), entry.line);
}

TEST(SummaryTexts, folderCountsAreSingularOnlyForOne)
{
    // Zero takes the plural like any other number but 1, and the folder's path gets a closing
    // slash.
    EXPECT_EQ(SummaryTexts::folderCounts(3, "api/users"), QStringLiteral("3 requests \u00B7 api/users/"));
    EXPECT_EQ(SummaryTexts::folderCounts(1, "api"), QStringLiteral("1 request \u00B7 api/"));
    EXPECT_EQ(SummaryTexts::folderCounts(0, "api"), QStringLiteral("0 requests \u00B7 api/"));
}

TEST(SummaryTexts, collectionCountsStayPlural)
{
    // Here even 1 keeps the plural, unlike the folder line. Counts are written without grouping,
    // as in 1500, and the format text is added as it is given.
    EXPECT_EQ(SummaryTexts::collectionCounts(1, 1, 1, "OpenCollection YAML 1.0.0"),
        QStringLiteral("1 requests in 1 folders \u00B7 1 environments \u00B7 OpenCollection YAML 1.0.0"));
    EXPECT_EQ(SummaryTexts::collectionCounts(12, 3, 2, "Bruno .bru files (read only)"),
        QStringLiteral("12 requests in 3 folders \u00B7 2 environments \u00B7 Bruno .bru files (read only)"));
    EXPECT_EQ(SummaryTexts::collectionCounts(1500, 0, 0, "x"),
        QStringLiteral("1500 requests in 0 folders \u00B7 0 environments \u00B7 x"));
}

class Summaries : public SheetTest { };

QString labelText(QWidget* page, const char* name)
{
    auto* label = child<QLabel>(page, QString::fromUtf8(name));
    // A missing label has already failed the test inside child. The empty string lets the
    // remaining checks run without a null pointer.
    return label ? label->text() : QString();
}

TEST_F(Summaries, folderPageCountsNestedRequestsAndFollowsTheCollection)
{
    Workspace& workspace
        = openFolder("Shop", { { "api/users/list.yml", "https://a.test" }, { "api/one.yml", "https://a.test" } });
    // Folders are named by their path from the collection's root, while the page's heading shows
    // the folder's own name, "users".
    FolderSummary page(*model, workspace, "api/users");
    EXPECT_EQ(labelText(&page, "name"), QStringLiteral("users"));
    EXPECT_EQ(labelText(&page, "counts"), QStringLiteral("1 request \u00B7 api/users/"));
    // The page is never put on screen, so isVisible would be false for all of its widgets.
    // isHidden asks for the widget's own state.
    EXPECT_TRUE(child<QLabel>(&page, "defaults")->isHidden());
    EXPECT_TRUE(child<QWidget>(&page, "docsArea")->isHidden());

    FolderSummary parent(*model, workspace, "api");
    // Requests in subfolders count too: api/one.yml and api/users/list.yml make 2.
    EXPECT_EQ(labelText(&parent, "counts"), QStringLiteral("2 requests \u00B7 api/"));

    APICollection changed = workspace.collection();
    // This copies the folder out, so the edits below reach the collection only through update, and
    // the workspace only through setCollection.
    APIFolder folder = *changed.folder("api/users");
    folder.defaults = defaults(0, Auth::Mode::basic, 0, "");
    folder.docs = "# Users\n**as stored**";
    changed.update(folder);
    workspace.setCollection(changed);
    // The page was built before the change, so these checks show that it listens to the workspace.
    EXPECT_EQ(labelText(&page, "defaults"), QStringLiteral("Gives its requests: Basic Auth"));
    EXPECT_FALSE(child<QLabel>(&page, "defaults")->isHidden());
    EXPECT_EQ(labelText(&page, "docs"), QStringLiteral("# Users\n**as stored**"));
    // Docs are shown as stored: the # and the ** stay visible as characters.
    EXPECT_EQ(child<QLabel>(&page, "docs")->textFormat(), Qt::PlainText);
    EXPECT_FALSE(child<QWidget>(&page, "docsArea")->isHidden());
}

TEST_F(Summaries, aMissingFolderShowsItsIDWithNothingInIt)
{
    Workspace& workspace = openFolder("Shop");
    FolderSummary page(*model, workspace, "gone/away");
    // With no folder to take a name from, the heading falls back to the whole ID.
    EXPECT_EQ(labelText(&page, "name"), QStringLiteral("gone/away"));
    EXPECT_EQ(labelText(&page, "counts"), QStringLiteral("0 requests \u00B7 gone/away/"));
    EXPECT_TRUE(child<QPushButton>(&page, "newRequest")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(&page, "folderSettings")->isEnabled());
}

TEST_F(Summaries, folderActionsMakeARequestThereAndOpenTheFolderSettings)
{
    Workspace& workspace = openFolder("Shop", { { "api/one.yml", "https://a.test" } });
    FolderSummary page(*model, workspace, "api");
    child<QPushButton>(&page, "newRequest")->click();
    // The folder held one request before the click, so 2 shows that the new one went into api and
    // not to the root.
    EXPECT_EQ(APICollection::flattenRequests(workspace.collection().folder("api")->items).size(), 2u);
    child<QPushButton>(&page, "folderSettings")->click();
    ASSERT_TRUE(model->sheet());
    EXPECT_EQ(*model->sheet(), (Sheet { Sheet::Defaults { workspace.id(), "api" } }));
}

TEST_F(Summaries, collectionPageCountsAtEveryDepthAndListsUnreadFiles)
{
    // Files at three depths: a.yml at the root, one in api and one in api/v1. That makes 3
    // requests in 2 folders, since the root itself isn't counted.
    Workspace& workspace = openFolder(
        "Shop", { { "a.yml", "https://a.test" }, { "api/b.yml", "https://a.test" }, { "api/v1/c.yml", "x" } });
    CollectionSummary page(*model, workspace);
    EXPECT_EQ(labelText(&page, "name"), QStringLiteral("Shop"));
    EXPECT_EQ(labelText(&page, "path"), QString::fromStdString(workspace.root().string()));
    EXPECT_EQ(labelText(&page, "counts"),
        QStringLiteral("3 requests in 2 folders \u00B7 0 environments \u00B7 ")
            + QString::fromStdString(workspace.formatDescription()));
    // A collection in a format the app can write has nothing to convert, and without unread files
    // the problems box stays away.
    EXPECT_TRUE(child<QPushButton>(&page, "convert")->isHidden());
    EXPECT_TRUE(child<QGroupBox>(&page, "problems")->isHidden());

    APICollection changed = workspace.collection();
    changed.problems = { "broken.yml: not YAML", "other.yml: no name" };
    changed.docs = "Read *me*";
    workspace.setCollection(changed);
    auto* problems = child<QGroupBox>(&page, "problems");
    EXPECT_FALSE(problems->isHidden());
    QStringList lines;
    // Each problem gets a label of its own, in the order of the list. The box's title is no
    // QLabel, so it doesn't turn up here.
    for (QLabel* line : problems->findChildren<QLabel*>())
        lines << line->text();
    EXPECT_EQ(lines, (QStringList { "broken.yml: not YAML", "other.yml: no name" }));
    EXPECT_EQ(labelText(&page, "docs"), QStringLiteral("Read *me*"));
}

TEST_F(Summaries, aReadOnlyCollectionOffersConversionInsteadOfEdits)
{
    Workspace& workspace = openFolder("Shop", { { "api/b.yml", "https://a.test" } });
    APICollection readOnly = workspace.collection();
    // The format alone decides this: the same requests marked as bru can be converted but not
    // edited.
    readOnly.format = CollectionFormat::bru;
    workspace.setCollection(readOnly);
    CollectionSummary collection(*model, workspace);
    EXPECT_FALSE(child<QPushButton>(&collection, "convert")->isHidden());
    EXPECT_FALSE(child<QPushButton>(&collection, "newRequest")->isEnabled());
    FolderSummary folder(*model, workspace, "api");
    EXPECT_FALSE(child<QPushButton>(&folder, "newRequest")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(&folder, "folderSettings")->isEnabled());
}

TEST_F(Summaries, collectionActionsOpenItsSheets)
{
    Workspace& workspace = openFolder("Shop");
    CollectionSummary page(*model, workspace);
    // The text must match exactly, and the ellipsis is the single character U+2026, so three dots
    // would not find the button.
    buttonTitled(&page, QStringLiteral("Collection Settings\u2026"))->click();
    // No folder in the sheet's value means the settings of the collection itself.
    EXPECT_EQ(*model->sheet(), (Sheet { Sheet::Defaults { workspace.id(), std::nullopt } }));
    buttonTitled(&page, QStringLiteral("Environments\u2026"))->click();
    EXPECT_EQ(*model->sheet(), (Sheet { Sheet::Environments { workspace.id() } }));
    buttonTitled(&page, QStringLiteral("Show in File Manager"))->click();
    // The harness's desktop keeps a list of the paths it was asked to reveal, so the test can
    // compare them with the workspace's root.
    ASSERT_EQ(harness.desktop->revealed.size(), 1u);
    EXPECT_EQ(harness.desktop->revealed.front(), workspace.root());
}

} // namespace
} // namespace vellumbry::app::testing
