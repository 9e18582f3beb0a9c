#pragma once

#include "model/Auth.h"

#include <QWidget>

#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;

namespace vellumbry::app {

class SecretField;

// The auth of a request, a folder or a collection: a picker of modes and the fields of the chosen one, with the
// sentence of what an inheriting value gets. Changing the mode keeps every other field, so switching back shows them
// again. The owner gives the value (and what it would inherit) and gets every edit back whole, keystroke by keystroke;
// a finished secret entry asks the owner to commit (move it to the keyring).
class AuthEditor : public QWidget {
    Q_OBJECT
public:
    // `allowsInherit`: whether "Inherit" is offered (a collection's own auth has nothing above).
    explicit AuthEditor(bool allowsInherit, QWidget* parent = nullptr);

    void setAuth(const Auth& auth);
    const Auth& auth() const { return auth_; }
    // What the value would get if it inherited; none shows "none".
    void setInherited(const std::optional<Auth>& inherited);

    QComboBox* modePicker() const { return modes_; }
    // The entries of the mode picker, in order.
    const std::vector<Auth::Mode>& offeredModes() const { return offered_; }
    // The sentence or hint shown for the current mode; empty where the mode shows fields alone.
    QString sentence() const;
    SecretField* tokenField() const { return token_; }
    QLineEdit* usernameField() const { return username_; }
    SecretField* passwordField() const { return password_; }
    QLineEdit* keyField() const { return key_; }
    SecretField* valueField() const { return value_; }
    QComboBox* placementPicker() const { return placement_; }
    // Fields of the current mode that are on screen.
    std::vector<SecretField*> secretFields() const { return { token_, password_, value_ }; }

signals:
    void authEdited(const vellumbry::Auth& auth);
    void commitRequested();

private:
    QWidget* page(Auth::Mode mode) const;
    void display();
    void edit(const std::function<void(Auth&)>& change);

    bool allowsInherit_;
    Auth auth_;
    std::optional<Auth> inherited_;
    std::vector<Auth::Mode> offered_;
    QComboBox* modes_;
    // The fields of every mode, of which only the current mode's are shown.
    QWidget* pages_;
    QWidget* shownPage_ = nullptr;
    QLabel* inheritSentence_;
    QLabel* noneSentence_;
    QLabel* otherSentence_;
    QWidget* inheritPage_;
    QWidget* nonePage_;
    QWidget* bearerPage_;
    QWidget* basicPage_;
    QWidget* apikeyPage_;
    QWidget* otherPage_;
    SecretField* token_;
    QLineEdit* username_;
    SecretField* password_;
    QLineEdit* key_;
    SecretField* value_;
    QComboBox* placement_;
};

} // namespace vellumbry::app
