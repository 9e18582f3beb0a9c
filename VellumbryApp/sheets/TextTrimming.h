#pragma once

#include <QString>
#include <QStringView>

namespace vellumbry::app {

// Blanks, tabs and the other Unicode space separators; not line breaks.
bool isHorizontalSpace(QChar c);
// The text without horizontal space at either end; line breaks stay.
QString trimmedHorizontally(QStringView text);

} // namespace vellumbry::app
