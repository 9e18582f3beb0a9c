/*
 * Lays out the script reference as a column of title, note, read-only card and footer. The text
 * comes from scriptAPIReference() through card(), and the dismiss callback goes to the footer.
 */
#include "ScriptAPIView.h"

#include "SheetStyle.h"

#include "widgets/ScreenFittingArea.h"
#include "widgets/ScriptAPIReference.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace vellumbry::app {

QString ScriptAPIView::card()
{
    return scriptAPIReference();
}

ScriptAPIView::ScriptAPIView(std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("scriptAPI"));
    // The width is fixed but the height only capped, so the sheet can become shorter than its
    // preferred 600.
    setFixedWidth(preferredSize.width());
    setMaximumHeight(preferredSize.height());
    ScreenFittingArea::markScrollsItself(*this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QLabel* title = styledLabel(QStringLiteral("Script API"), TextStyle::title2, this);
    title->setObjectName(QStringLiteral("title"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setAccessibleDescription(QStringLiteral("heading"));
    title->setContentsMargins(20, 20, 20, 0);
    layout->addWidget(title);

    QLabel* note = secondaryLabel(QStringLiteral("Scripts and tests are JavaScript you write, and they run on this "
                                                 "computer. You edit them on a request\u2019s Script and Tests tabs."),
        TextStyle::body, this);
    note->setObjectName(QStringLiteral("note"));
    note->setContentsMargins(20, 8, 20, 8);
    layout->addWidget(note);

    card_ = new QPlainTextEdit(this);
    card_->setObjectName(QStringLiteral("card"));
    card_->setPlainText(card());
    card_->setReadOnly(true);
    // setReadOnly sets interaction flags of its own, so these must come after it; they add
    // selection by keyboard.
    card_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    card_->setFont(monospacedFont());
    card_->setFrameShape(QFrame::NoFrame);
    // Long lines scroll sideways, so the reference keeps its own line breaks.
    card_->setLineWrapMode(QPlainTextEdit::NoWrap);
    card_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The same 20 as the title's and the note's side margins, so the texts line up on the left.
    card_->document()->setDocumentMargin(20);
    card_->viewport()->setAutoFillBackground(false);
    card_->setAccessibleName(QStringLiteral("Script API reference"));
    // The stretch gives spare height to the card rather than to the labels above it.
    layout->addWidget(card_, 1);
    addDoneFooter(layout, std::move(dismiss), this);
}

} // namespace vellumbry::app
