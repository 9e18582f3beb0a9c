#pragma once

#include "widgets/Accessibility.h"

#include <QTextEdit>

namespace vellumbry::app {

// A plain text to read, select and copy, shown as a label shows it, that breaks a word too long
// for its line (an address with its query, a path) wherever it must: it never asks for more width
// than a few characters and is as tall as its lines at the width it gets. A label breaks only
// where Unicode allows, and a long address runs past the edge of the pane instead.
// A screen reader reads it as a read-only text; the part around it reads it as its summary does
// a label's text.
class WrappingText : public QTextEdit, public DescribesItself {
    Q_OBJECT
public:
    explicit WrappingText(const QString& text, QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QAccessibleInterface* makeAccessibleInterface() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace vellumbry::app
