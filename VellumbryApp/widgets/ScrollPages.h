#pragma once

#include <Qt>

class QScrollArea;
class QWidget;

namespace vellumbry::app {

// Pages taller than their place scroll up and down in a frameless scroll area that shows them at
// its width. The area is no stop of its own for Tab: the fields inside are, and it scrolls to the
// one that takes the focus (an unnamed focusable panel only confuses a screen reader).

// The bare scroll area, over `content` when one is given.
QScrollArea* scrollArea(QWidget* content, QWidget* parent);

// `inner` padded 14 on every side, with room below it: a tab's form that may be taller than the
// tab.
QScrollArea* scrolled(QWidget* inner, QWidget* parent);
// Fills `owner` edge to edge with the scroll area of `content`; call it once `content` has its
// layout.
QScrollArea* fillWithScrollArea(
    QWidget* owner, QWidget* content, Qt::ScrollBarPolicy verticalBar = Qt::ScrollBarAsNeeded);

} // namespace vellumbry::app
