#pragma once

#include <QWidget>

#include <string_view>

class QLineEdit;
class QToolButton;

namespace vellumbry::app {

// The eye button's help text and accessible name: "Show " or "Hide " and the value's noun.
QString revealButtonHelp(bool revealed, const QString& what);
// The eye button's symbol: "eye" while masked, "eye.slash" while shown.
std::string_view revealButtonSymbol(bool revealed);

// The entry for secret values: a masked field with an eye button beside it that shows the text
// and masks it again. The field stays the same field, so the caret and the keyboard focus stay
// where they were; the button never takes the focus. A new field always starts masked. The text
// lives with the owner: edits go out through textEdited.
class RevealableSecureField : public QWidget {
    Q_OBJECT
public:
    // `title` is the placeholder and the accessible name; `what` names the value in the eye
    // button's texts ("value", "password").
    RevealableSecureField(const QString& title, const QString& what, QWidget* parent = nullptr);

    QString text() const;
    // The owner's text; nothing happens when the field holds it already.
    void setText(const QString& text);

    bool isRevealed() const { return revealed_; }
    void toggleReveal();

    // The field's accessible name, when it should differ from the title; empty for the title.
    void setLabel(const QString& label);

    QLineEdit* field() const { return field_; }
    QToolButton* revealButton() const { return reveal_; }

signals:
    void textEdited(const QString& text);

private:
    void showRevealState();

    QString title_;
    QString what_;
    QLineEdit* field_;
    QToolButton* reveal_;
    bool revealed_ = false;
};

} // namespace vellumbry::app
