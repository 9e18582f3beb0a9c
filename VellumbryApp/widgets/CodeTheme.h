#pragma once

#include "widgets/CodeTokenizer.h"
#include "widgets/ThemeColor.h"

#include <QFont>

namespace vellumbry::app {

// The one palette of code wherever it is shown: keys purple, strings red, numbers blue,
// keywords and literals orange, comments and punctuation dimmed, {{variable}} references teal.
ThemeColor codeColor(CodeRole role);

// The system's monospaced font at the size of the application's font.
QFont codeFont();

} // namespace vellumbry::app
