#pragma once

#include "MarkdownText.h"

#include "widgets/Accessibility.h"

#include <QTextBrowser>

namespace vellumbry::app {

// A Markdown text drawn as a document of its own making: headings, items with their markers
// lined up, paragraphs, each with its inline styling. Selectable as a whole, and with a caret
// that the arrow, Home, End and page keys move (Shift selects, Ctrl+C copies), so that a screen
// reader reads it line by line; it is named by its first heading. Links open only when they lead
// to an https address; linkActivated says which.
class MarkdownDocument : public QTextBrowser, public DescribesItself {
    Q_OBJECT
public:
    explicit MarkdownDocument(const QString& text, QWidget* parent = nullptr);

    QAccessibleInterface* makeAccessibleInterface() override;

    const std::vector<MarkdownText::Block>& blocks() const { return blocks_; }

signals:
    void linkActivated(const QUrl& url);

private:
    void build();

    std::vector<MarkdownText::Block> blocks_;
};

} // namespace vellumbry::app
