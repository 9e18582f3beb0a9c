#pragma once

#include "widgets/CodeTokenizer.h"

#include <QWidget>

#include <memory>

namespace vellumbry::app {

class CodeTextEdit;
class FindBar;
class VisibleBlockHighlighter;

// The editor of every multi-line text of a request: bodies, scripts, tests, GraphQL texts,
// messages, docs. Plain text in the code font, with undo and a find bar (Ctrl+F), coloured by
// language block by block as the text comes on screen. The text lives with the owner: every
// edit goes out through textEdited, and the owner's text comes back through setText, which
// leaves the editor alone when it holds that text already, so the caret never jumps.
class CodeEditor : public QWidget {
    Q_OBJECT
public:
    using Language = CodeLanguage;

    // Texts this long or longer are not coloured at all, so that editing them never stalls.
    static constexpr int colouringLimit = 200'000;

    explicit CodeEditor(Language language = Language::plain, QWidget* parent = nullptr);
    ~CodeEditor() override;

    QString text() const;
    // The owner's text. Nothing happens when the editor holds the same text (canonically
    // equivalent texts count as the same); otherwise the text is replaced, the selection kept
    // where it still fits, else the caret goes to the end. A replacement is not undoable.
    void setText(const QString& text);

    Language language() const;
    void setLanguage(Language language);

    // A text that is not editable can still be selected, copied and searched. Prefer this to
    // disabling an editor: a disabled one cannot be selected.
    bool isEditable() const;
    void setEditable(bool editable);

    // The accessible name of the text view; not shown.
    void setLabel(const QString& label);

    CodeTextEdit* textView() const { return edit_; }
    FindBar* findBar() const { return findBar_; }

signals:
    // The user changed the text; carries the whole new text.
    void textEdited(const QString& text);

private:
    void forwardEdit();

    CodeTextEdit* edit_;
    FindBar* findBar_;
    VisibleBlockHighlighter* highlighter_;
    std::unique_ptr<CodeTokenizer> tokenizer_;
    // The text as last sent out or put in: the view reports more changes than the user makes.
    QString knownText_;
    bool crlf_ = false;
    bool replacing_ = false;
};

} // namespace vellumbry::app
