#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace vellumbry::app {

class RevealableSecureField;

// The entry of one secret value (a token, a password, an API key): masked, with an eye button that shows it; a single
// {{name}} is shown in clear with the key symbol instead, since it names a value kept in the keyring or an environment
// and is no secret itself. A typed value that is finished (Return, or leaving the field) is handed to the owner's
// commit, which moves it to the keyring and leaves {{name}} in its place. Revealing never commits, and the keyboard
// focus and the caret stay where they are.
class SecretField : public QWidget {
    Q_OBJECT
public:
    // `title` names the value ("Token", "Password", "Value"); `base` is the name it gets in the file ("token",
    // "password", "apiKey"), shown in the placeholder.
    SecretField(const QString& title, const QString& base, QWidget* parent = nullptr);

    QString text() const;
    // The owner's text; a field that holds it already is left alone.
    void setText(const QString& text);

    bool isRevealed() const;
    void toggleReveal();
    // Masks a revealed value again, as when the field is shown anew.
    void conceal();
    // Whether the key symbol stands in for the eye button.
    bool isKeptOutside() const;

    QString title() const { return title_; }
    QLineEdit* field() const;
    QToolButton* revealButton() const;
    QLabel* keySymbol() const { return key_; }

signals:
    void textEdited(const QString& text);
    // A typed value is finished; the owner may commit it.
    void commitRequested();

private:
    void showState();
    void finished();

    QString title_;
    RevealableSecureField* entry_;
    QLabel* key_;
};

} // namespace vellumbry::app
