#pragma once

#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace vellumbry::app {

class AppModel;
class RevealableSecureField;
class Workspace;

// The collection's own keyring values, one per name: each shown as {{name}} with its value, which
// is written to the keyring at every change; new ones are added below. The names and values are
// read from the keyring once each time the list is shown, and again after an add or a delete.
// A keyring failure shows one line in the error colour and leaves the typed text where it is.
class SecretsList : public QWidget {
    Q_OBJECT
public:
    SecretsList(AppModel& model, Workspace& workspace, QWidget* parent = nullptr);

    void add();
    void remove(const std::string& name);

    const std::vector<std::string>& names() const { return names_; }
    // The value field of a listed name.
    RevealableSecureField* valueField(const std::string& name) const;
    QLineEdit* newNameField() const { return newName_; }
    RevealableSecureField* newValueField() const { return newValue_; }
    QPushButton* addButton() const { return add_; }
    QLabel* errorLine() const { return error_; }

private:
    void read();
    std::string scope() const;

    AppModel& model_;
    Workspace& workspace_;
    std::vector<std::string> names_;
    QVBoxLayout* rows_;
    QLineEdit* newName_;
    RevealableSecureField* newValue_;
    QPushButton* add_;
    QLabel* error_;
};

} // namespace vellumbry::app
