/*
 * Small rules behind the body editors, kept free of widgets: labels, the JSON check for Format,
 * and what adding a field or choosing a file does to the data.
 */
#include "request/BodyText.h"

#include "model/JSONFormatter.h"
#include "widgets/PlainText.h"

#include <QStringList>

namespace vellumbry::app {

namespace BodyText {

QString editorLabel(Body::Mode mode)
{
    return qString(label(mode)) + QStringLiteral(" body");
}

std::optional<std::string> formatted(const std::string& raw)
{
    return JSONFormatter::format(raw);
}

bool canFormat(const std::string& raw)
{
    // The size is tested first, so text of 200,000 bytes or more is never parsed here.
    return raw.size() >= formatCheckLimit || formatted(raw).has_value();
}

QString filesLine(const MultipartField& field)
{
    QStringList names;
    for (const std::string& file : field.files)
        names.push_back(qString(file));
    return names.join(QStringLiteral(", "));
}

MultipartField newMultipartField()
{
    return MultipartField("", "");
}

void chooseMultipartFile(std::vector<MultipartField>& fields, const UUID& field, const std::string& path)
{
    for (MultipartField& candidate : fields) {
        if (candidate.id == field)
            candidate.files = { path };
    }
}

std::vector<FileVariant> withChosenFile(const std::vector<FileVariant>& files, const std::string& path)
{
    // Read before the list is replaced: choosing c.png over a.png with "image/png" gives c.png
    // with "image/png". An empty list gives an empty type.
    const std::string contentType = files.empty() ? std::string() : files.front().contentType;
    return { FileVariant(path, contentType, true) };
}

} // namespace BodyText

} // namespace vellumbry::app
