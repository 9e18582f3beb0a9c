#pragma once

#include "MarkdownText.h"

#include <QTextBrowser>

namespace vellumbry::app {

// A Markdown text drawn as a document of its own making: headings, items with their markers
// lined up, paragraphs, each with its inline styling. Selectable as a whole. Links open only
// when they lead to an https address; linkActivated says which.
class MarkdownDocument : public QTextBrowser {
    Q_OBJECT
public:
    explicit MarkdownDocument(const QString& text, QWidget* parent = nullptr);

    const std::vector<MarkdownText::Block>& blocks() const { return blocks_; }

signals:
    void linkActivated(const QUrl& url);

private:
    void build();

    std::vector<MarkdownText::Block> blocks_;
};

} // namespace vellumbry::app
