#pragma once

#include "SheetEdits.h"

#include "model/RequestDefaults.h"

#include <QPointer>
#include <QStackedWidget>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QTabBar;

namespace vellumbry::app {

class AppModel;
class AuthEditor;
class CodeEditor;
class RowsTable;
class ScriptsEditor;
class SecretsList;
class Workspace;

// The sheet of what a collection, or one folder of it, gives every request inside: headers, auth,
// variables and scripts, with its docs; for the collection also its keyring values. It shows and
// collects a copy the app model holds, which only "Save" writes, all sections together; the
// keyring values are written as typed. The file may change while the sheet is open: the model's
// copy then takes the file's changes to what the user did not touch (a file deleted takes
// nothing), follows its folder when it moves, and "Save" writes only the user's changes, merged
// onto the file as it is (a field both changed, or a file gone, is asked about once the sheet is
// closed). A copy the sheet leaves without Save or Cancel is kept aside by the model.
class DefaultsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 760;
    static constexpr int height = 520;
    // The sections by their fixed numbers; a folder has no Secrets.
    enum Section { headers = 0, auth = 1, variables = 2, secrets = 3, scripts = 4, docs = 5 };

    DefaultsView(AppModel& model, Workspace& workspace, std::optional<std::string> folderID,
        std::function<void()> dismiss, QWidget* parent = nullptr);
    ~DefaultsView() override;

    void showSection(Section section);
    void save();

    const RequestDefaults& draft() const { return draft_; }
    const std::string& docsText() const { return docs_; }
    QTabBar* sectionControl() const { return tabs_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* nameLabel() const { return name_; }
    QLabel* footerLine() const { return footer_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    QStackedWidget* content() const { return content_; }
    RowsTable* headersTable() const { return headers_; }
    RowsTable* variablesTable() const { return variables_; }
    AuthEditor* authEditor() const { return authEditor_; }
    CodeEditor* docsEditor() const { return docsEditor_; }
    ScriptsEditor* scriptsEditor() const { return scriptsEditor_; }
    // The Secrets section while it is shown.
    SecretsList* secretsList() const { return secretsList_; }

private:
    QWidget* rowsPage(const QString& note, RowsTable* table);
    // The model's draft changed (its file's change came in, its folder moved): the sections show it.
    void followDraft();
    // The model's draft into the fields' copy, and back.
    void pull();
    void push();
    void showName();

    AppModel& model_;
    QPointer<AppModel> modelAlive_;
    Workspace& workspace_;
    std::optional<std::string> folderID_;
    std::function<void()> dismiss_;
    UUID draftID_;
    // What the sections show.
    RequestDefaults draft_;
    std::string docs_;

    QLabel* title_;
    QLabel* name_;
    QTabBar* tabs_;
    QStackedWidget* content_;
    QLabel* footer_;
    QPushButton* save_;
    QPushButton* cancel_;
    RowsTable* headers_;
    RowsTable* variables_;
    AuthEditor* authEditor_;
    ScriptsEditor* scriptsEditor_;
    CodeEditor* docsEditor_;
    QWidget* secretsPage_ = nullptr;
    SecretsList* secretsList_ = nullptr;
};

} // namespace vellumbry::app
