/*
 * Runs a find bar over a FindTarget, which does the searching and selecting while the bar handles
 * keys, buttons, status and announcements. Typing, Return and the arrow buttons all lead to
 * find(), which asks the target for a match, then for its place and row, and turns these into the
 * status and the spoken sentence. The selection in the target is the only record of where the
 * search stands, so moving the caret there moves the search as well. PlainTextTarget is the target
 * for a plain text edit.
 */
#include "widgets/FindBar.h"

#include "widgets/Announcement.h"
#include "widgets/PlainText.h"
#include "widgets/ThemeTint.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

namespace vellumbry::app {

namespace {

QToolButton* barButton(const char* symbol, const QString& help, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    setSymbol(button, symbol);
    button->setToolTip(help);
    button->setAccessibleName(help);
    // A click on a button leaves the focus in the field, so the user can go on typing.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// A plain text edit's document, searched as the editor's own find does.
class PlainTextTarget : public FindTarget {
public:
    explicit PlainTextTarget(QPlainTextEdit& edit)
        : edit_(edit)
    {
    }

    bool findAndSelect(const QString& query, FindFrom from) override
    {
        const QTextDocument& document = *edit_.document();
        const QTextCursor selection = edit_.textCursor();
        const bool backward = from == FindFrom::previous;
        const QTextDocument::FindFlags flags = backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
        // With "ab" selected at 0 to 2 in "abab", next searches from 2 and finds the second match,
        // while selectionStart searches from 0 and keeps the first. Previous searches back from 0,
        // finds nothing and goes around to the second.
        const int start = from == FindFrom::next ? selection.selectionEnd() : selection.selectionStart();

        QTextCursor match = document.find(query, start, flags);
        if (match.isNull()) {
            // Around the end, from the other side.
            match = document.find(query, backward ? document.characterCount() - 1 : 0, flags);
        }
        // The edit's cursor has not been touched yet, so a failed search leaves the selection as
        // it was.
        if (match.isNull())
            return false;
        edit_.setTextCursor(match);
        edit_.ensureCursorVisible();
        return true;
    }

    MatchPlace placeOfSelection(const QString& query) const override
    {
        const QString text = edit_.toPlainText();
        const int start = edit_.textCursor().selectionStart();
        MatchPlace place;
        // Counts the matches through the whole text and keeps the number of the last one that
        // starts at or before the selection. In "one two one" with the second "one" selected at 8,
        // matches at 0 and 8 give 2 of 2.
        for (qsizetype at = text.indexOf(query, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(query, at + 1, Qt::CaseInsensitive)) {
            ++place.count;
            if (at <= start)
                place.number = place.count;
        }
        return place;
    }

    QString selectedRow() const override
    {
        // textCursor() returns a copy, so moving it leaves the visible selection alone. Start and
        // end of line go by the lines as laid out, so a wrapped paragraph gives only the row that
        // holds the match's start.
        QTextCursor row = edit_.textCursor();
        row.setPosition(row.selectionStart());
        row.movePosition(QTextCursor::StartOfLine);
        row.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
        return row.selectedText();
    }

    QWidget& view() override { return edit_; }

private:
    QPlainTextEdit& edit_;
};

} // namespace

FindBar::FindBar(QPlainTextEdit& target, QWidget* parent)
    : FindBar(std::make_unique<PlainTextTarget>(target), parent)
{
}

FindBar::~FindBar() = default;

void FindBar::placeAbove(QWidget& text, QWidget& host)
{
    // The host must not have a layout yet. This one makes both widgets children of the host.
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(this);
    layout->addWidget(&text, 1);
    auto* find = new QAction(QStringLiteral("Find\u2026"), &host);
    find->setShortcut(QKeySequence::Find);
    find->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QAction::triggered, this, &FindBar::open);
    host.addAction(find);
}

FindBar::FindBar(std::unique_ptr<FindTarget> target, QWidget* parent)
    : QWidget(parent)
    , target_(std::move(target))
    , field_(new QLineEdit(this))
    , status_(plainLabel(QString(), this))
    , announcer_(new Announcer(this))
{
    field_->setPlaceholderText(tr("Find"));
    field_->setAccessibleName(tr("Find"));
    field_->setClearButtonEnabled(true);
    field_->installEventFilter(this);

    auto* previous = barButton("chevron.up", tr("Previous Match"), this);
    auto* next = barButton("chevron.down", tr("Next Match"), this);
    auto* done = barButton("xmark", tr("Close Find Bar"), this);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(4);
    layout->addWidget(field_, 1);
    layout->addWidget(status_);
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(done);

    // textEdited reports only changes by the user, so text set by code starts no search.
    connect(field_, &QLineEdit::textEdited, this, [this] { find(FindFrom::selectionStart); });
    connect(previous, &QToolButton::clicked, this, [this] { find(FindFrom::previous); });
    connect(next, &QToolButton::clicked, this, [this] { find(FindFrom::next); });
    connect(done, &QToolButton::clicked, this, &FindBar::close);
    // Hidden explicitly, the bar stays hidden when its parent is shown.
    hide();
}

void FindBar::open()
{
    show();
    field_->setFocus(Qt::ShortcutFocusReason);
    field_->selectAll();
}

void FindBar::close()
{
    hide();
    // Opened again, the bar tells the search it finds, whatever it told before.
    announcer_->replace(QString());
    target_->view().setFocus(Qt::OtherFocusReason);
}

QString FindBar::status() const
{
    return status_->text();
}

bool FindBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != field_ || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
        close();
        // Returning true consumes the key, so Escape and Return do not go on to act on the window
        // around the bar.
        return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        find(key->modifiers() & Qt::ShiftModifier ? FindFrom::previous : FindFrom::next);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void FindBar::find(FindFrom from)
{
    const QString query = field_->text();
    // Cleared before the search, so that neither an empty field nor a failed search keeps the row
    // of an earlier match.
    field_->setAccessibleDescription(QString());
    if (query.isEmpty()) {
        status_->clear();
        announcer_->replace(QString());
        return;
    }
    // Both stay empty without a match, which gives "No matches" and a sentence without a row. With
    // a match they are filled together, as in "2 of 3" and its row.
    std::optional<MatchPlace> place;
    std::optional<QString> row;
    if (target_->findAndSelect(query, from)) {
        place = target_->placeOfSelection(query);
        row = target_->selectedRow();
        field_->setAccessibleDescription(row->trimmed());
    }
    const QString status = FindBarText::status(place, target_->searchesPartOnly());
    status_->setText(status);
    // The caret moved in a text that has no focus, which screen readers leave unread. A key
    // typed that leaves the search where it was is not told again; Return is answered always.
    const QString sentence = FindBarText::spoken(status, row);
    if (from == FindFrom::selectionStart)
        announcer_->replace(sentence);
    else
        announcer_->restate(sentence);
}

} // namespace vellumbry::app
