/*
 * Puts a masked entry and a key symbol in one row and shows what suits the text. Typing, setText
 * and revealing all end in showState, which works out the eye button, the key and the echo mode
 * anew from the text and the reveal state. When editing ends, finished asks SecretText whether the
 * owner should be told to commit.
 */
#include "widgets/SecretField.h"

#include "widgets/CodeTheme.h"
#include "widgets/PlainText.h"
#include "widgets/RevealableSecureField.h"
#include "widgets/SecretText.h"
#include "widgets/ThemeTint.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace vellumbry::app {

SecretField::SecretField(const QString& title, const QString& base, QWidget* parent)
    : QWidget(parent)
    , title_(title)
    , entry_(new RevealableSecureField(SecretText::placeholder(base), title.toLower(), this))
    , key_(new QLabel(this))
{
    entry_->setLabel(title);
    entry_->field()->setFont(codeFont());
    setSymbol(key_, "key.fill", 16, ThemeColor::secondaryText());
    setPlainToolTip(key_, QString::fromLatin1(SecretText::keptOutsideHelp));
    key_->setAccessibleName(QString::fromLatin1(SecretText::keptOutsideLabel));
    // The key is as wide as the eye button it stands in for.
    key_->setFixedWidth(entry_->revealButton()->width());
    key_->setAlignment(Qt::AlignCenter);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(entry_, 1);
    layout->addWidget(key_);
    setFocusProxy(entry_);

    connect(entry_, &RevealableSecureField::textEdited, this, [this](const QString& text) {
        // The field is brought up to date before the owner hears of the edit, so a listener finds
        // it matching its text.
        showState();
        emit textEdited(text);
    });
    connect(entry_->field(), &QLineEdit::editingFinished, this, &SecretField::finished);
    // A click on the eye button does not pass through toggleReveal of this class, so showState is
    // called for it here.
    connect(entry_->revealButton(), &QToolButton::clicked, this, &SecretField::showState);
    showState();
}

QString SecretField::text() const
{
    return entry_->text();
}

void SecretField::setText(const QString& text)
{
    entry_->setText(text);
    showState();
}

bool SecretField::isRevealed() const
{
    return entry_->isRevealed();
}

void SecretField::toggleReveal()
{
    entry_->toggleReveal();
    showState();
}

void SecretField::conceal()
{
    // The check makes a second call harmless: toggling a masked value would reveal it.
    if (entry_->isRevealed())
        toggleReveal();
}

bool SecretField::isKeptOutside() const
{
    return SecretText::isKeptOutside(text());
}

QLineEdit* SecretField::field() const
{
    return entry_->field();
}

QToolButton* SecretField::revealButton() const
{
    return entry_->revealButton();
}

void SecretField::showState()
{
    // A {{name}} is shown as it is; the eye button has nothing to reveal then.
    const bool outside = isKeptOutside();
    entry_->revealButton()->setVisible(!outside);
    key_->setVisible(outside);
    // A reference wins over masking: {{token}} is in clear even when not revealed, and masked
    // again once an edit makes it something else.
    const auto echo = outside || entry_->isRevealed() ? QLineEdit::Normal : QLineEdit::Password;
    if (entry_->field()->echoMode() != echo)
        entry_->field()->setEchoMode(echo);
}

void SecretField::finished()
{
    if (SecretText::shouldCommit(text()))
        emit commitRequested();
}

} // namespace vellumbry::app
