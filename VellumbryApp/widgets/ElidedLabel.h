#pragma once

#include "widgets/Accessibility.h"

#include <QWidget>

#include <functional>

namespace vellumbry::app {

// One line of plain text cut in the middle with "…" when it is wider than the label, so that
// both ends stay readable: a method and host and a path's last part, a file's folder and name.
// The whole text is its tool tip and accessible name. The cut is made as the line is drawn, so a
// resize only draws it again and lays nothing out anew.
//
// A copyable line takes the focus on a click and gives the whole text, never the cut one, to
// Ctrl+C and to its context menu's "Copy".
class ElidedLabel : public QWidget, public DescribesItself {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }
    // The text as drawn at the present width; the whole text while the line has no width yet.
    QString text() const;

    void setCopyable(bool copyable);
    void copy();
    // Where copies go; the clipboard unless the owner says otherwise.
    void setCopier(std::function<void(const QString&)> copier) { copier_ = std::move(copier); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Read as the text it is, by its whole text.
    QAccessibleInterface* makeAccessibleInterface() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QString full_;
    bool copyable_ = false;
    std::function<void(const QString&)> copier_;
};

} // namespace vellumbry::app
