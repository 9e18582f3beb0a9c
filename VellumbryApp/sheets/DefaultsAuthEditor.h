#pragma once

#include "model/Auth.h"

#include <QWidget>

#include <vector>

class QComboBox;
class QLineEdit;
class QStackedWidget;

namespace vellumbry::app {

class RevealableSecureField;

// The auth a collection or folder gives its requests: the mode, and the fields of that mode.
// A folder may inherit its parent's; the collection may not. An unsupported kind read from a
// file is kept as it is and offered only while it is the current one.
class DefaultsAuthEditor : public QWidget {
    Q_OBJECT
public:
    DefaultsAuthEditor(Auth auth, bool allowsInherit, QWidget* parent = nullptr);

    const Auth& auth() const { return auth_; }
    // The modes the picker offers, in order.
    static std::vector<Auth::Mode> modes(Auth::Mode current, bool allowsInherit);

    QComboBox* modePicker() const { return mode_; }
    RevealableSecureField* tokenField() const { return token_; }

signals:
    void edited();

private:
    void showMode();

    Auth auth_;
    QComboBox* mode_;
    QStackedWidget* pages_;
    RevealableSecureField* token_;
    QLineEdit* username_;
    RevealableSecureField* password_;
    QLineEdit* key_;
    RevealableSecureField* value_;
    QComboBox* placement_;
};

} // namespace vellumbry::app
