/*
 * Searches a BodyTextView for the text typed in a line field and selects the match in the view.
 * Typing, the two arrow buttons and Return all end in find(), which starts from the view's current
 * selection and moves it to the match, so the bar keeps no search position of its own. An event
 * filter on the field takes Return and Escape before the line edit sees them.
 */
#include "response/BodyFindBar.h"

#include "response/BodyTextView.h"
#include "response/TextSearch.h"

#include "widgets/Icons.h"
#include "widgets/PlainText.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace vellumbry::app {

namespace {

QToolButton* barButton(const char* symbol, const QString& help, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(symbolIcon(symbol));
    button->setToolTip(help);
    button->setAccessibleName(help);
    // A click on a button leaves the keyboard focus in the field, so the user can go on typing.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

BodyFindBar::BodyFindBar(BodyTextView& target, QWidget* parent)
    : QWidget(parent)
    , target_(target)
    , field_(new QLineEdit(this))
    , status_(plainLabel(QString(), this))
{
    field_->setPlaceholderText(QStringLiteral("Find"));
    field_->setAccessibleName(QStringLiteral("Find"));
    field_->setClearButtonEnabled(true);
    field_->installEventFilter(this);

    auto* previous = barButton("chevron.up", QStringLiteral("Previous Match"), this);
    auto* next = barButton("chevron.down", QStringLiteral("Next Match"), this);
    auto* done = barButton("xmark", QStringLiteral("Close Find Bar"), this);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(4);
    layout->addWidget(field_, 1);
    layout->addWidget(status_);
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(done);

    // textEdited comes from the user's edits and not from setText, so filling the field from code
    // starts no search.
    connect(field_, &QLineEdit::textEdited, this, [this] { find(From::selectionStart); });
    connect(previous, &QToolButton::clicked, this, [this] { find(From::previous); });
    connect(next, &QToolButton::clicked, this, [this] { find(From::next); });
    connect(done, &QToolButton::clicked, this, &BodyFindBar::close);
    hide();
}

void BodyFindBar::open()
{
    show();
    field_->setFocus(Qt::ShortcutFocusReason);
    // The last query stays in the field but is selected, so typing replaces it.
    field_->selectAll();
}

void BodyFindBar::close()
{
    hide();
    target_.setFocus(Qt::OtherFocusReason);
}

QString BodyFindBar::status() const
{
    return status_->text();
}

bool BodyFindBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != field_ || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    // Key_Enter is the one on the keypad.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        find(key->modifiers() & Qt::ShiftModifier ? From::previous : From::next);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void BodyFindBar::find(From from)
{
    const QString query = field_->text();
    // Cleared before the check for an empty query, or "No matches" would stay beside an emptied
    // field.
    status_->clear();
    if (query.isEmpty())
        return;
    // With 10 to 13 selected, next searches forward from 13 and so leaves the current match
    // behind. Typing searches forward from 10, so a match that still fits the longer query is
    // found again in place. Previous searches backward from 10.
    const auto [start, end] = target_.selection();
    const auto match = findText(target_.text().text(), query, from == From::next ? end : start,
        from == From::previous ? SearchDirection::backward : SearchDirection::forward);
    if (!match) {
        // The selection stays as it was, so the next search starts from the same place.
        status_->setText(QStringLiteral("No matches"));
        return;
    }
    target_.select(match->start, match->end);
}

} // namespace vellumbry::app
