#pragma once

#include "EnvironmentPalette.h"

#include "AppAlert.h"

#include "model/APIEnvironment.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace vellumbry::app {

class AppModel;
class EmptyStatePanel;
class Workspace;

// The sheet that manages one collection's environments: the list, and for the selected one its
// name, colour and variables. It shows and collects a copy (the draft) that the app model holds
// and writes when the user leaves it: another selection, adding, "Use This Environment" or
// "Done". Secret values go to the keyring, the file keeps their names.
//
// The file may change while the sheet is open (a pull, a checkout): the model's draft then takes
// the file's changes to fields the user did not touch, follows the file when it moves, and a
// commit writes only what the user changed, merged onto the file as it is. A field both changed,
// or a file that went away, is asked about in the sheet first; the action that left the draft
// goes on once it is answered. A draft the sheet leaves unanswered is kept aside by the model.
class EnvironmentsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 820;
    static constexpr int height = 540;

    EnvironmentsView(AppModel& model, Workspace& workspace, std::function<void()> dismiss, QWidget* parent = nullptr);
    ~EnvironmentsView() override;

    // Writes the draft when it changed: its new secret values to the keyring, then the file, then
    // the keyring loses the names no row accounts for any more. False when the keyring failed
    // (the error line says so and the draft keeps what was typed, so the caller stays put) or
    // when the file's change is being asked about (mergeQuestion()).
    bool commit(const std::optional<std::string>& id = std::nullopt, bool keepMine = false);

    void select(const std::optional<std::string>& id);
    void add();
    // Asks first; the environment goes once the user agrees.
    void askToDelete();
    void useSelected();
    void done();

    // Row edits of the draft (the widgets call these; nothing is written until a commit).
    void addVariable(bool secret);
    void setSecret(const UUID& row, bool secret);
    void removeVariable(const UUID& row);

    const std::optional<std::string>& selected() const { return selected_; }
    const std::optional<APIEnvironment>& draft() const { return draft_; }
    const EnvironmentDraft::SecretValues& secretValues() const { return secretValues_; }

    QListWidget* list() const { return list_; }
    QToolButton* addButton() const { return add_; }
    QToolButton* deleteButton() const { return delete_; }
    QPushButton* useButton() const { return use_; }
    QPushButton* doneButton() const { return done_; }
    QLineEdit* nameField() const { return name_; }
    QComboBox* colorPicker() const { return color_; }
    EmptyStatePanel* emptyState() const { return empty_; }
    QLabel* errorLine() const { return error_; }
    // The question before a delete, while it is up.
    QMessageBox* deleteQuestion() const { return question_; }
    // The question about the file's own change, or its deletion, while it is up.
    QMessageBox* mergeQuestion() const { return mergeQuestion_; }
    // The detail's line for a variable row.
    QWidget* variableRow(const UUID& row) const;

private:
    // Commits the draft and then runs `next`, once a question about the file is answered if one
    // is asked; not when the commit failed.
    void leave(const std::optional<std::string>& id, std::function<void()> next);
    void ask(const AppAlert& question, const std::optional<std::string>& id);
    // The model's draft changed (its file's change came in, it moved, or its file went away): the
    // sheet shows it, or another environment when the file went and nothing was edited.
    void followDraft();
    // Takes up the selected environment's draft, leaving the one before.
    void load();
    // The model's draft into the fields' copy, and back.
    void pull();
    void push();
    void deleteSelected();
    void showList();
    void showDetail();
    void showFooter();
    QWidget* makeRow(const Variable& variable);
    Variable* draftRow(const UUID& row);

    AppModel& model_;
    QPointer<AppModel> modelAlive_;
    Workspace& workspace_;
    std::function<void()> dismiss_;
    std::optional<std::string> selected_;
    std::optional<UUID> draftID_;
    // What the fields show: the model's draft, and the values of its secret rows.
    std::optional<APIEnvironment> draft_;
    std::function<void()> afterQuestion_;
    EnvironmentDraft::SecretValues secretValues_;
    bool showingList_ = false;
    // The keyring could not be read when the environment was loaded: nothing is committed.
    bool secretsUnread_ = false;

    QListWidget* list_;
    QToolButton* add_;
    QToolButton* delete_;
    QWidget* bar_;
    QStackedWidget* detail_;
    QWidget* editor_;
    QLineEdit* name_;
    QComboBox* color_;
    QVBoxLayout* rows_;
    EmptyStatePanel* empty_;
    QLabel* error_;
    QPushButton* use_;
    QPushButton* done_;
    QPointer<QMessageBox> question_;
    QPointer<QMessageBox> mergeQuestion_;
};

} // namespace vellumbry::app
