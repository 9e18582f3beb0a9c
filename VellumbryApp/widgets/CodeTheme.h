#pragma once

#include "widgets/CodeTokenizer.h"
#include "widgets/ThemeColor.h"

#include <QFont>
#include <QTextCharFormat>

#include <array>

namespace vellumbry::app {

// The one palette of code wherever it is shown: keys purple, strings red, numbers blue,
// keywords and literals orange, comments and punctuation dimmed, {{variable}} references teal.
ThemeColor codeColor(CodeRole role);

// The character format of every code role, indexed by the role, in the palette's colours.
using CodeFormats = std::array<QTextCharFormat, 7>;
CodeFormats codeFormats(const QPalette& palette);

// The system's monospaced font at the size of the application's font.
QFont codeFont();

} // namespace vellumbry::app
