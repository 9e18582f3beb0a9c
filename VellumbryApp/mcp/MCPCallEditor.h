#pragma once

#include "mcp/MCPForm.h"

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QVBoxLayout;

namespace vellumbry::app {

class AppModel;
class CodeEditor;
class MCPRequestLink;
class Workspace;

// One field of the argument form: its name, "required", its kind, a control and its message.
// The row keeps only what is typed; the value lives in the arguments text, which a user's edit
// changes in place (that member's value alone) and which nothing else here writes.
class MCPFieldRow : public QWidget {
    Q_OBJECT
public:
    MCPFieldRow(MCPField field, const MCPRequestLink& link, QWidget* parent = nullptr);

    const MCPField& field() const { return field_; }
    // What the row shows: the typed text, "true"/"false" for a switch, the chosen option.
    QString text() const;
    bool isInvalid() const { return invalid_; }
    // The user typed, switched or chose this text.
    void commit(const QString& typed);
    // The arguments text changed (here or anywhere): show its value unless a half-typed text
    // that doesn't fit yet is on screen.
    void argumentsChanged(const std::string& arguments);

    QLineEdit* lineEdit() const { return line_; }
    QCheckBox* checkBox() const { return check_; }
    QComboBox* choices() const { return choices_; }
    QLabel* message() const { return message_; }

private:
    void showValue(const std::string& value);
    MCPField field_;
    const MCPRequestLink& link_;
    QLineEdit* line_ = nullptr;
    QCheckBox* check_ = nullptr;
    QComboBox* choices_ = nullptr;
    QLabel* message_ = nullptr;
    bool invalid_ = false;
};

// The Call tab: the tool to call, its arguments as a form or as JSON, and the Call button.
class MCPCallEditor : public QWidget {
    Q_OBJECT
public:
    MCPCallEditor(AppModel& model, Workspace& workspace, const std::string& requestID, QWidget* parent = nullptr);

    // The arguments are shown as JSON text (true) or as the form.
    bool isRaw() const { return raw_; }
    void setRaw(bool raw);
    void call();

    QComboBox* toolPicker() const { return picker_; }
    QLineEdit* toolNameField() const { return nameField_; }
    QPushButton* callButton() const { return call_; }
    QRadioButton* formMode() const { return formMode_; }
    QRadioButton* jsonMode() const { return jsonMode_; }
    CodeEditor* jsonEditor() const { return json_; }
    QLabel* jsonError() const { return jsonError_; }
    QPushButton* fillInButton() const { return fillIn_; }
    QWidget* form() const { return form_; }
    QLabel* formError() const { return formError_; }
    const std::vector<MCPFieldRow*>& rows() const { return rows_; }
    QLabel* description() const { return description_; }
    QLabel* hints() const { return hints_; }
    QLabel* connectNote() const { return connectNote_; }

private:
    void refresh();
    void rebuildRows(const std::vector<MCPField>& fields);
    MCPRequestLink* link_;
    bool raw_ = false;
    std::vector<MCPField> fields_;
    QComboBox* picker_;
    QLineEdit* nameField_;
    QPushButton* call_;
    QLabel* description_;
    QLabel* hints_;
    QLabel* connectNote_;
    QRadioButton* formMode_;
    QRadioButton* jsonMode_;
    QStackedWidget* stack_;
    QWidget* jsonPage_;
    CodeEditor* json_;
    QLabel* jsonError_;
    QPushButton* fillIn_;
    QWidget* form_;
    QLabel* formError_;
    QWidget* rowsBox_;
    QVBoxLayout* rowsLayout_;
    std::vector<MCPFieldRow*> rows_;
};

} // namespace vellumbry::app
