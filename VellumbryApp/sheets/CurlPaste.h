#pragma once

#include <QString>
#include <QStringList>

namespace vellumbry::app {

// What the cURL paste sheet decides about a text, by the same reader that imports it.
namespace CurlPaste {

// Pasted texts longer than this are not read just to decide whether to prefill the sheet.
inline constexpr qsizetype prefillLimit = 1 << 20;

// Whether the clipboard's text fills the editor: the reader takes it for a curl command
// ("curl …", "/usr/bin/curl …", "curl.exe …"), whatever else it finds wrong with it.
bool isCurlCommand(const QString& text);

// "Import" needs something besides blanks and line breaks.
bool canImport(const QString& text);

// The local files that sending the request made from the text would read (-d @file,
// -F name=@file, -T file), in the command's order, each once; none for a text that does not read.
QStringList filesRead(const QString& text);

} // namespace CurlPaste

} // namespace vellumbry::app
