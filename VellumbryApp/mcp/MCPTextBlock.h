#pragma once

#include "model/Tree.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <string>

class QWidget;

namespace vellumbry::app {

// Makes the view of a text too long for a label: the shared large-text view of the registry. It
// gets its text from a worker.
using MCPLargeTextMaker
    = std::function<QWidget*(std::function<std::string()> text, const QString& label, QWidget* parent)>;

// The views of the texts of a result (a text block, a resource's text, the JSON of a block, the
// structured content or the raw result): a selectable label in the code font while the text is
// short, the large-text view beyond, which lays out and colours only the lines on screen, so a
// result of megabytes never stalls the window. A long JSON text is written on the worker too.
class MCPTextBlock {
public:
    // Characters a label still lays out at once without a noticeable pause.
    static constexpr std::size_t labelLimit = 20'000;

    // Without a maker (a view made on its own) every text is a label.
    explicit MCPTextBlock(MCPLargeTextMaker largeText = {});

    QWidget* text(std::string text, QWidget* parent) const;
    // The tree as indented JSON.
    QWidget* json(const Tree& tree, QWidget* parent) const;

    // Whether the tree's indented JSON is about longer than `limit`, judged without writing it.
    static bool isLongJSON(const Tree& tree, std::size_t limit = labelLimit);

private:
    MCPLargeTextMaker largeText_;
};

} // namespace vellumbry::app
