/*
 * Checks the cURL import and rename sheets at two levels. The CurlPaste and RenameRules functions
 * get plain strings and need no view. The view tests open a folder, show a view through showSheet,
 * work its fields and buttons, and then read the model, the workspace and the `dismissed` counter.
 * That counter runs on through a whole test: showing a second sheet deletes the first dialog but
 * doesn't set the count back.
 */
#include "SheetTestSupport.h"

#include "sheets/CurlImportView.h"
#include "sheets/CurlPaste.h"
#include "sheets/RenameView.h"

#include "widgets/CodeEditor.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace vellumbry::app::testing {
namespace {

TEST(CurlPaste, prefillsWhatTheReaderTakesForACurlCommand)
{
    // Blanks, line breaks, a directory or an .exe ending around the word don't matter, and a lone
    // "curl" is enough.
    for (const char* accepted : { "curl https://a.test", "  curl https://a.test\n", "/usr/bin/curl -I https://a.test",
             "curl.exe https://a.test", "\ncurl https://a.test", "curl", "curl -X POST" })
        EXPECT_TRUE(CurlPaste::isCurlCommand(QString::fromUtf8(accepted))) << accepted;
    // The word must be in lower case, come first and end there, so "curly braces" is refused
    // although it starts with the same four letters.
    for (const char* refused : { "CURL https://a.test", "wget https://a.test", "https://a.test", "", "curly braces",
             "echo curl https://a.test" })
        EXPECT_FALSE(CurlPaste::isCurlCommand(QString::fromUtf8(refused))) << refused;
    // Refused for its length alone: the filler is prefillLimit characters long and the 20 in front
    // of it push the text over the limit.
    EXPECT_FALSE(
        CurlPaste::isCurlCommand(QStringLiteral("curl https://a.test/") + QString(CurlPaste::prefillLimit, u'a')));
}

TEST(CurlPaste, importNeedsMoreThanBlanksAndLineBreaks)
{
    EXPECT_FALSE(CurlPaste::canImport(QStringLiteral("  \n\t \n")));
    EXPECT_FALSE(CurlPaste::canImport(QString()));
    // Blanks around a real character do no harm, and the text needn't be a cURL command yet; the
    // reader decides that on import.
    EXPECT_TRUE(CurlPaste::canImport(QStringLiteral(" x ")));
}

TEST(CurlPaste, listsEveryLocalFileTheRequestWouldRead)
{
    struct Case {
        const char* command;
        QStringList files;
    };
    // Paths come back as written, with ~ left in place and ";type=image/png" cut off, in the order
    // of the command and each one once. An @ counts only in options that read a file, so the one
    // in the -H header is plain text. Text that is no command gives an empty list.
    const Case cases[] = {
        { "curl -d @body.json https://a.test", { "body.json" } },
        { "curl --data-binary @/home/me/.ssh/id_ed25519 https://a.test", { "/home/me/.ssh/id_ed25519" } },
        { "curl -F 'key=@~/.aws/credentials' -F name=x -F 'b=@b.png;type=image/png' https://a.test",
            { "~/.aws/credentials", "b.png" } },
        { "curl -T /etc/passwd https://a.test/up/", { "/etc/passwd" } },
        { "curl --json @data.json https://a.test", { "data.json" } },
        { "curl -F a=@same -F b=@same https://a.test", { "same" } },
        { "curl -d 'a=1' https://a.test", {} },
        { "curl -H 'X: @not-a-file' https://a.test", {} },
        { "not a command", {} },
    };
    for (const Case& entry : cases)
        EXPECT_EQ(CurlPaste::filesRead(QString::fromUtf8(entry.command)), entry.files) << entry.command;
}

class CurlSheet : public SheetTest { };

TEST_F(CurlSheet, fillsTheEditorOnlyWithACurlCommandFromTheClipboard)
{
    const QString pasted = QStringLiteral("  curl https://a.test/users");
    auto* view = showSheet<CurlImportView>(*model, pasted);
    // The leading blanks survive: the check for a command looks past them but the editor gets the
    // text unchanged.
    EXPECT_EQ(view->editor()->text(), pasted);
    EXPECT_TRUE(view->importButton()->isEnabled());

    // The capital C is enough to refuse the prefill, and with an empty editor there is nothing to
    // import. The first view is gone by now, so `view` has to be set again.
    view = showSheet<CurlImportView>(*model, QStringLiteral("Curl https://a.test"));
    EXPECT_EQ(view->editor()->text(), QString());
    EXPECT_FALSE(view->importButton()->isEnabled());
}

TEST_F(CurlSheet, addsTheRequestToTheCurrentFolderSelectedAndSaved)
{
    Workspace& workspace = openFolder("Shop", { { "api/users.yml", "https://a.test/users" } });
    // The selected request lies in api, which makes api the folder the new request goes to.
    model->setSelection(Selection { workspace.id(), "request:api/users.yml" });
    auto* view = showSheet<CurlImportView>(*model, QStringLiteral("curl -X POST https://a.test/orders -d 'a=1'"));
    view->importButton()->click();

    EXPECT_EQ(dismissed, 1);
    ASSERT_TRUE(model->selection());
    const auto requestID = model->selection()->requestID();
    ASSERT_TRUE(requestID);
    // The ID is also the file's path from the workspace root, which is why it can be joined to
    // root() below to look for the saved file.
    EXPECT_TRUE(requestID->starts_with("api/")) << *requestID;
    const APIRequest* added = workspace.collection().request(*requestID);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->method, "POST");
    EXPECT_EQ(added->url, "https://a.test/orders");
    EXPECT_TRUE(std::filesystem::exists(workspace.root() / *requestID));
}

TEST_F(CurlSheet, aTextTheReaderRefusesKeepsTheSheetOpenWithItsSentence)
{
    openFolder("Shop");
    auto* view = showSheet<CurlImportView>(*model, QString());
    view->editor()->setText(QStringLiteral("wget https://a.test"));
    // The signal is sent by hand because it is what tells the view about an edit.
    emit view->editor()->textEdited(QStringLiteral("wget https://a.test"));
    view->importButton()->click();
    EXPECT_EQ(dismissed, 0);
    EXPECT_FALSE(view->errorLine()->isHidden());
    EXPECT_EQ(view->errorLine()->text(),
        QStringLiteral("This doesn\u2019t look like a cURL command. It should start with \u201Ccurl\u201D."));

    // Only the signal carries the new text; the editor still holds the wget line. The changed
    // sentence shows that the import reads the text of the last edit, not the editor.
    emit view->editor()->textEdited(QStringLiteral("curl -X GET"));
    view->importButton()->click();
    EXPECT_EQ(view->errorLine()->text(), QStringLiteral("The cURL command has no URL."));
    EXPECT_EQ(view->editor()->text(), QStringLiteral("wget https://a.test"));
    EXPECT_EQ(dismissed, 0);
}

TEST_F(CurlSheet, showsTheFilesARequestWouldUploadBeforeItIsAdded)
{
    openFolder("Shop");
    auto* view = showSheet<CurlImportView>(*model, QStringLiteral("curl https://a.test"));
    // The list and what surrounds it are hidden together, so the check is on the parent.
    EXPECT_TRUE(view->filesList()->parentWidget()->isHidden());
    emit view->editor()->textEdited(QStringLiteral("curl -F key=@/home/me/.ssh/id_rsa https://a.test"));
    EXPECT_FALSE(view->filesList()->parentWidget()->isHidden());
    EXPECT_EQ(view->filesList()->text(), QStringLiteral("/home/me/.ssh/id_rsa"));
    // The path comes out of pasted text. As plain text, any markup in it shows as characters
    // instead of being rendered.
    EXPECT_EQ(view->filesList()->textFormat(), Qt::PlainText);
}

class RenameSheet : public SheetTest { };

TEST_F(RenameSheet, titleFieldAndNoteFollowTheSelection)
{
    Workspace& workspace = openFolder("Shop", { { "api/users.yml", "https://a.test" } });
    auto* view = showSheet<RenameView>(*model, Selection { workspace.id(), "folder:api" });
    EXPECT_EQ(child<QLabel>(view, "title")->text(), QStringLiteral("Rename \u201Capi\u201D"));
    EXPECT_EQ(view->nameField()->text(), QStringLiteral("api"));
    EXPECT_EQ(child<QLabel>(view, "note")->text(), QStringLiteral("The file is renamed to match."));

    view = showSheet<RenameView>(*model, Selection { workspace.id(), "collection" });
    EXPECT_EQ(view->nameField()->text(), QStringLiteral("Shop"));
    EXPECT_EQ(child<QLabel>(view, "note")->text(), QStringLiteral("Changes the name in opencollection.yml."));

    // An ID that names no request in the collection still gives a usable sheet, with an empty name
    // between the quotes.
    view = showSheet<RenameView>(*model, Selection { workspace.id(), "request:gone.yml" });
    EXPECT_EQ(child<QLabel>(view, "title")->text(), QStringLiteral("Rename \u201C\u201D"));
    EXPECT_EQ(view->nameField()->text(), QString());
}

TEST_F(RenameSheet, renameNeedsANameOfMoreThanHorizontalSpace)
{
    // A no-break space counts as blank, like the space and the tab.
    EXPECT_FALSE(RenameRules::canRename(QStringLiteral(" \t\u00A0")));
    EXPECT_TRUE(RenameRules::canRename(QStringLiteral(" a ")));
    // A line break isn't horizontal space, so it counts as a name here.
    EXPECT_TRUE(RenameRules::canRename(QStringLiteral("\n")));
}

TEST_F(RenameSheet, renamingClosesFirstAndRenamesTheRequestFile)
{
    Workspace& workspace = openFolder("Shop", { { "users.yml", "https://a.test" } });
    auto* view = showSheet<RenameView>(*model, Selection { workspace.id(), "request:users.yml" });
    view->nameField()->setText(QStringLiteral("All Users"));
    QTest::keyClick(view->nameField(), Qt::Key_Return);
    EXPECT_EQ(dismissed, 1);
    // A request's ID is its file path, so once the file has its new name the old ID finds nothing.
    EXPECT_EQ(workspace.collection().request("users.yml"), nullptr);
    EXPECT_EQ(workspace.collection().allRequests().front()->name, "All Users");
}

TEST_F(RenameSheet, anUnchangedOrBlankNameRenamesNothing)
{
    Workspace& workspace = openFolder("Shop", { { "users.yml", "https://a.test" } });
    // A full copy, so the comparison at the end would notice any change to the collection, not
    // just one to the name.
    const APICollection before = workspace.collection();
    auto* view = showSheet<RenameView>(*model, Selection { workspace.id(), "request:users.yml" });
    view->renameButton()->click();
    EXPECT_EQ(dismissed, 1);
    view = showSheet<RenameView>(*model, Selection { workspace.id(), "request:users.yml" });
    view->nameField()->setText(QStringLiteral("   "));
    EXPECT_FALSE(view->renameButton()->isEnabled());
    // The button is off for a blank name, but Return in the field still closes the sheet. That
    // makes the second dismissal, and nothing is renamed.
    QTest::keyClick(view->nameField(), Qt::Key_Return);
    EXPECT_EQ(dismissed, 2);
    EXPECT_EQ(workspace.collection(), before);
    EXPECT_FALSE(model->alert());
}

} // namespace
} // namespace vellumbry::app::testing
