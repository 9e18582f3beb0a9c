/*
 * Pairs a line edit with an eye button and keeps both in step with one flag, revealed_. The
 * constructor and toggleReveal both end in showRevealState, which derives the echo mode, the
 * concealment and the button's texts and symbol from that flag. The text stays in the line edit
 * throughout, so toggling never copies or resets it.
 */
#include "widgets/RevealableSecureField.h"

#include "widgets/Accessibility.h"
#include "widgets/PlainText.h"
#include "widgets/ThemeTint.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace vellumbry::app {

QString revealButtonHelp(bool revealed, const QString& what)
{
    return (revealed ? QStringLiteral("Hide ") : QStringLiteral("Show ")) + what;
}

std::string_view revealButtonSymbol(bool revealed)
{
    return revealed ? "eye.slash" : "eye";
}

RevealableSecureField::RevealableSecureField(const QString& title, const QString& what, QWidget* parent)
    : QWidget(parent)
    , title_(title)
    , what_(what)
    , field_(new QLineEdit(this))
    , reveal_(new QToolButton(this))
{
    field_->setPlaceholderText(title);
    field_->setAccessibleName(title);
    // No suggestions, corrections or capitals from an input method, and none of it remembered.
    field_->setInputMethodHints(
        Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhHiddenText);

    reveal_->setAutoRaise(true);
    reveal_->setFocusPolicy(Qt::NoFocus);
    reveal_->setFixedWidth(18 + 4);
    reveal_->setIconSize(QSize(16, 16));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(field_, 1);
    layout->addWidget(reveal_, 0, Qt::AlignVCenter);
    // Focus given to this widget lands in the field, and ReadingOrder passes over the wrapper, so
    // Tab stops here once.
    setFocusProxy(field_);

    // QLineEdit emits textEdited for the user's edits but not for setText, so the owner's own text
    // does not come back as an edit.
    connect(field_, &QLineEdit::textEdited, this, &RevealableSecureField::textEdited);
    connect(reveal_, &QToolButton::clicked, this, &RevealableSecureField::toggleReveal);
    showRevealState();
}

QString RevealableSecureField::text() const
{
    return field_->text();
}

void RevealableSecureField::setText(const QString& text)
{
    // Setting even equal text would move the caret to the end, in mid-word when an owner hands
    // back each keystroke.
    if (field_->text() != text)
        field_->setText(text);
}

void RevealableSecureField::toggleReveal()
{
    revealed_ = !revealed_;
    showRevealState();
}

void RevealableSecureField::setLabel(const QString& label)
{
    field_->setAccessibleName(label.isEmpty() ? title_ : label);
}

void RevealableSecureField::showRevealState()
{
    field_->setEchoMode(revealed_ ? QLineEdit::Normal : QLineEdit::Password);
    setConcealed(*field_, !revealed_);
    // Names what the next click does: a masked "password" gives "Show password".
    const QString help = revealButtonHelp(revealed_, what_);
    setPlainToolTip(reveal_, help);
    reveal_->setAccessibleName(help);
    setSymbol(reveal_, revealButtonSymbol(revealed_), ThemeColor::secondaryText());
}

} // namespace vellumbry::app
