/*
 * Holds the settings in memory as one JSON object, loaded at construction. Reads are answered from
 * that copy, and a change writes the whole object out again, so an edit made to the file by hand
 * meanwhile is not seen and the next write replaces it.
 */
#include "Settings.h"

#include "base/AtomicFile.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QStandardPaths>

namespace vellumbry::app {

Settings::Settings(std::filesystem::path file) : file_(std::move(file))
{
    const auto bytes = readFileBytes(file_);
    if (!bytes)
        return;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(*bytes));
    // Malformed JSON gives a null document, and a top-level array is no object either: both leave
    // the values empty.
    if (document.isObject())
        values_ = document.object();
}

std::filesystem::path Settings::standardFile()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return std::filesystem::path(folder.toStdString()) / "vellumbry" / "settings.json";
}

void Settings::set(const QString& key, const QJsonValue& value)
{
    values_.insert(key, value);
    write();
}

void Settings::remove(const QString& key)
{
    // An absent key costs no write.
    if (!values_.contains(key))
        return;
    values_.remove(key);
    write();
}

bool Settings::boolValue(const QString& key, bool fallback) const
{
    const QJsonValue stored = values_.value(key);
    // A stored string "true" is no boolean, so it gives the fallback.
    return stored.isBool() ? stored.toBool() : fallback;
}

QString Settings::stringValue(const QString& key) const
{
    return values_.value(key).toString();
}

void Settings::write() const
{
    std::error_code ignored;
    std::filesystem::create_directories(file_.parent_path(), ignored);
    const QByteArray bytes = QJsonDocument(values_).toJson(QJsonDocument::Indented);
    writeFileAtomically(file_, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace vellumbry::app
