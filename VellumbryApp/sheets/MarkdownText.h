#pragma once

#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace vellumbry::app {

// The small Markdown the guides are written in, read into values the document view draws.
// Nothing here is ever handed to a rich-text engine: the view builds its own formatting.
namespace MarkdownText {

// One block of a document: a heading, a list item or a paragraph.
struct Block {
    enum class Kind { heading, item, paragraph };

    Kind kind = Kind::paragraph;
    int level = 0; // heading: the number of "#"
    QString marker; // item: "•", or the number as written and its dot
    QString text;

    static Block heading(int level, QString text) { return { Kind::heading, level, {}, std::move(text) }; }
    static Block item(QString marker, QString text) { return { Kind::item, 0, std::move(marker), std::move(text) }; }
    static Block paragraph(QString text) { return { Kind::paragraph, 0, {}, std::move(text) }; }

    friend bool operator==(const Block&, const Block&) = default;
};

// The blocks of a text, line by line: "#…" headings, "- " and "1. " items, and paragraphs of
// consecutive lines joined by a blank. A line indented with a space continues the item above
// it; blank lines end paragraphs and items and leave nothing behind.
std::vector<Block> blocks(const QString& text);

// A run of inline text with one styling.
struct Span {
    QString text;
    bool strong = false;
    bool emphasis = false;
    bool code = false;
    // A link's address, kept only when it is one the app opens (https).
    std::optional<QUrl> link;

    friend bool operator==(const Span&, const Span&) = default;
};

// The inline styling of a block's text: `code`, **strong** (or __strong__), *emphasis* (or
// _emphasis_), [links](https://…) and backslash escapes. A mark without its partner stays as
// written, so every text has a reading; a link to anything but https keeps its words, unlinked.
std::vector<Span> spans(const QString& text);

// The address a link may open: an absolute https URL with a host; none for anything else.
std::optional<QUrl> linkTarget(const QString& address);

} // namespace MarkdownText

} // namespace vellumbry::app
