/*
 * Turns a result's text or JSON tree into a widget, choosing between a selectable label and the
 * large-text view. text() compares the size it already has with labelLimit, while json() asks
 * isLongJSON for an estimate, so a huge tree isn't serialised just to be measured. Beyond the
 * limit both hand the injected maker a function that yields the text, and the view that comes back
 * gets a minimum height of sixteen code-font lines.
 */
#include "mcp/MCPTextBlock.h"

#include "widgets/PlainText.h"

#include <QFontDatabase>
#include <QLabel>
#include <QSizePolicy>

namespace vellumbry::app {

namespace {

QLabel* codeLabel(const std::string& text, QWidget* parent)
{
    QLabel* label = plainLabel(qString(text), parent);
    label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// The large view takes the height the tab leaves it, and some lines at least.
QWidget* sized(QWidget* view)
{
    view->setObjectName(QStringLiteral("largeText"));
    view->setMinimumHeight(QFontMetrics(QFontDatabase::systemFont(QFontDatabase::FixedFont)).lineSpacing() * 16);
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return view;
}

} // namespace

MCPTextBlock::MCPTextBlock(MCPLargeTextMaker largeText)
    : largeText_(std::move(largeText))
{
}

QWidget* MCPTextBlock::text(std::string text, QWidget* parent) const
{
    // size() counts bytes, so 10,000 two-byte characters come to exactly 20,000 and still get a
    // label; one byte more goes to the maker.
    if (text.size() <= labelLimit || !largeText_)
        return codeLabel(text, parent);
    // The closure gives its text away when it is called, so it can yield the whole text only once.
    return sized(
        largeText_([text = std::move(text)]() mutable { return std::move(text); }, QStringLiteral("Text"), parent));
}

QWidget* MCPTextBlock::json(const Tree& tree, QWidget* parent) const
{
    if (!isLongJSON(tree) || !largeText_)
        return codeLabel(tree.jsonString(true), parent);
    // The closure holds its own copy of the tree, so the caller's tree need not outlive this call.
    return sized(largeText_([tree] { return tree.jsonString(true); }, QStringLiteral("JSON"), parent));
}

bool MCPTextBlock::isLongJSON(const Tree& tree, std::size_t limit)
{
    std::size_t size = 0;
    // Each value takes a line of its own, indented two spaces a level, with its punctuation; the
    // walk stops as soon as the limit is passed.
    const auto add = [&](const auto& self, const Tree& value, std::size_t depth) -> bool {
        // For ["ab","cd"] the array adds 4 and each string 2 * 1 + 4 + 2 = 8, an estimate of 20.
        // Escapes aren't counted.
        size += 2 * depth + 4;
        if (const std::string* text = value.stringValue())
            size += text->size();
        else if (const std::string* number = value.numberLiteral())
            size += number->size();
        else if (const Tree::Array* elements = value.arrayValue()) {
            for (const Tree& element : *elements) {
                if (self(self, element, depth + 1))
                    return true;
            }
        } else if (const Tree::Object* pairs = value.pairs()) {
            for (const Tree::Pair& pair : *pairs) {
                size += pair.key.size();
                if (self(self, pair.value, depth + 1))
                    return true;
            }
        }
        return size > limit;
    };
    return add(add, tree, 0);
}

} // namespace vellumbry::app
