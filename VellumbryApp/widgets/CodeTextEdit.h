#pragma once

#include <QPlainTextEdit>

namespace vellumbry::app {

// The plain-text view under the code editor and the code view: the code font, no frame, the
// window's background, a small inset around the text, and the range of blocks on screen for
// the colouring. Tab types a tab where the text is editable; Ctrl+Tab and Ctrl+Shift+Tab move
// the focus on and back from it, editable or not, as in Qt's own text editors.
class CodeTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CodeTextEdit(QWidget* parent = nullptr);

    // Lines this long wrap anywhere rather than at word boundaries: Qt looks for a word boundary
    // in a long unbroken line at great cost (a second per key in a line of 200,000 characters).
    static constexpr int longLine = 10'000;

    // The numbers of the first and the last block that can be on screen now (a block is at
    // least one line high, so the last one may lie a little below the view).
    std::pair<int, int> visibleBlockRange() const;

    // What the keys do, for assistive technology to tell: set while the text is editable.
    static QString keysDescription();

signals:
    // The palette changed, and with it the colours of the code.
    void paletteChanged();
    // The view was updated (a scroll, a resize, an edit) and has settled: what is on screen now
    // may want its colours. At most once per turn of the event loop.
    void settled();

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void followLineLengths(int position, int added);

    int textRevision_ = -1;
    bool settling_ = false;
};

} // namespace vellumbry::app
