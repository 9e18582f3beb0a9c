#pragma once

#include "widgets/ThemeColor.h"

#include <QFont>
#include <QString>

#include <optional>
#include <string_view>
#include <vector>

namespace vellumbry::app {

// The text styles of the response viewer's lists and labels.
enum class TextStyle {
    body, // the application font
    callout, // a point smaller
    caption, // two points smaller
    code, // the monospaced code font at the callout size
};

QFont styledFont(TextStyle style, const QFont& base);

// One piece of text in a list row, shown exactly as given (never as markup).
struct RowText {
    QString text;
    TextStyle style = TextStyle::body;
    QFont::Weight weight = QFont::Normal;
    ThemeColor color = ThemeColor::text();

    friend bool operator==(const RowText&, const RowText&) = default;
};

struct RowSymbol {
    std::string_view name;
    ThemeColor color = ThemeColor::text();

    friend bool operator==(const RowSymbol&, const RowSymbol&) = default;
};

// One row of a read-only list (headers, test results, console lines, events, a WebSocket log),
// left to right: a symbol in a narrow column, a label in a column of its own width, then the
// texts stacked under an optional heading line, and a text at the trailing end. Texts wrap.
struct ListRow {
    std::optional<RowSymbol> symbol;
    std::optional<RowText> label;
    int labelWidth = 0;
    std::vector<RowText> heading; // one line above the texts, pieces side by side
    std::optional<RowText> headingEnd; // at the trailing end of the heading line
    std::vector<RowText> texts;
    std::optional<RowText> end; // at the trailing end of the first text
    // The row as one element for screen readers, and what copying the row gives.
    QString accessibleName;
    QString copyText;

    friend bool operator==(const ListRow&, const ListRow&) = default;
};

} // namespace vellumbry::app
