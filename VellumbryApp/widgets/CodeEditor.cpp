#include "widgets/CodeEditor.h"

#include "widgets/CodeTextEdit.h"
#include "widgets/FindBar.h"
#include "widgets/FollowingCaret.h"
#include "widgets/VisibleBlockHighlighter.h"

#include <QTextBlock>

#include <algorithm>

namespace vellumbry::app {

namespace {

bool sameText(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

// A text whose every line ends in CR LF keeps that through edits: the view holds lines, not
// their endings, and a body sent with the wrong ones is a different body.
bool endsLinesWithCRLF(const QString& text)
{
    const qsizetype crlf = text.count(QStringLiteral("\r\n"));
    return crlf > 0 && crlf == text.count(QLatin1Char('\n'));
}

} // namespace

CodeEditor::CodeEditor(Language language, QWidget* parent)
    : QWidget(parent)
    , edit_(new CodeTextEdit(this))
    , findBar_(new FindBar(*edit_, this))
    , tokenizer_(std::make_unique<CodeTokenizer>(language))
{
    highlighter_ = new VisibleBlockHighlighter(
        *edit_, [this](const QTextBlock& block) { return tokenizer_->spans(block.text()); });
    highlighter_->setSizeLimit(colouringLimit);

    findBar_->placeAbove(*edit_, *this);
    setFocusProxy(edit_);

    edit_->setAccessibleDescription(CodeTextEdit::keysDescription());
    connect(edit_, &QPlainTextEdit::textChanged, this, &CodeEditor::forwardEdit);
    connect(edit_, &CodeTextEdit::paletteChanged, highlighter_, &VisibleBlockHighlighter::refreshColours);
}

CodeEditor::~CodeEditor() = default;

QString CodeEditor::text() const
{
    return knownText_;
}

void CodeEditor::setText(const QString& text)
{
    if (sameText(text, knownText_))
        return;

    const QString shown = edit_->toPlainText();
    const int anchorBefore = edit_->textCursor().anchor();
    const int positionBefore = edit_->textCursor().position();

    // Not undoable: undo takes back the user's own typing, never brings back a text that another
    // part of the app replaced (the editor may be showing another request's text by then).
    replacing_ = true;
    edit_->setPlainText(text);
    replacing_ = false;
    knownText_ = text;
    crlf_ = endsLinesWithCRLF(text);

    // The caret keeps its place in the text around it, so typing goes on where it was.
    const QString now = edit_->toPlainText();
    const int length = edit_->document()->characterCount() - 1;
    const int anchor = std::clamp(caretAfterReplacement(shown, now, anchorBefore), 0, length);
    const int position = std::clamp(caretAfterReplacement(shown, now, positionBefore), 0, length);
    QTextCursor cursor = edit_->textCursor();
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    edit_->setTextCursor(cursor);
}

void CodeEditor::forwardEdit()
{
    if (replacing_)
        return;
    // The raw text, not the plain one, which would turn no-break spaces into spaces.
    QString text = edit_->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, crlf_ ? QStringLiteral("\r\n") : QStringLiteral("\n"));
    if (text == knownText_)
        return;
    knownText_ = std::move(text);
    emit textEdited(knownText_);
}

CodeEditor::Language CodeEditor::language() const
{
    return tokenizer_->language();
}

void CodeEditor::setLanguage(Language language)
{
    if (language == tokenizer_->language())
        return;
    tokenizer_ = std::make_unique<CodeTokenizer>(language);
    if (!highlighter_->isPastSizeLimit())
        highlighter_->rehighlight();
}

bool CodeEditor::isEditable() const
{
    return !edit_->isReadOnly();
}

void CodeEditor::setEditable(bool editable)
{
    edit_->setReadOnly(!editable);
    edit_->setAccessibleDescription(editable ? CodeTextEdit::keysDescription() : QString());
    if (!editable)
        edit_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void CodeEditor::setLabel(const QString& label)
{
    edit_->setAccessibleName(label);
}

} // namespace vellumbry::app
