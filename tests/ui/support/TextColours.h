#pragma once

#include <QColor>

#include <optional>

class QPlainTextEdit;

namespace vellumbry::app::testing {

// The colour that the colouring gave the character at a position of a text view, or none when
// it gave it none (the character is drawn in the view's text colour).
std::optional<QColor> colourAt(const QPlainTextEdit& view, int position);

} // namespace vellumbry::app::testing
