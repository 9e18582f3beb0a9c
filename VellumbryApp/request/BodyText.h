#pragma once

#include "model/Body.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace vellumbry::app {

// The body editors' rules.
namespace BodyText {

// The accessible name of a raw body's editor: "JSON body", "XML body", …
QString editorLabel(Body::Mode mode);
// The indented JSON for the Format button; none when the text is not JSON.
std::optional<std::string> formatted(const std::string& raw);
// Whether the Format button is offered for the text. Checked on every key, so a text too long
// to check at typing speed keeps it on; pressing it on a text that is no JSON changes nothing.
bool canFormat(const std::string& raw);
inline constexpr std::size_t formatCheckLimit = 200'000;

// A multipart field's files as one line ("a.png, b.png"); empty when it has none.
QString filesLine(const MultipartField& field);
// "Add Field" adds an empty, enabled text field.
MultipartField newMultipartField();
// A file chosen for a file field replaces the files it had.
void chooseMultipartFile(std::vector<MultipartField>& fields, const UUID& field, const std::string& path);

// A file chosen for a file body: the only variant now, selected, keeping the content type the
// first variant had.
std::vector<FileVariant> withChosenFile(const std::vector<FileVariant>& files, const std::string& path);

} // namespace BodyText

} // namespace vellumbry::app
