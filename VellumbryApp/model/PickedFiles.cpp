#include "PickedFiles.h"

#include "base/AtomicFile.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vellumbry::app {

PickedFiles::PickedFiles(std::filesystem::path file)
    : file_(std::move(file))
{
}

void PickedFiles::load()
{
    if (std::exchange(loaded_, true))
        return;
    const auto bytes = readFileBytes(file_);
    if (!bytes)
        return;
    // A damaged file costs only the choices in it: the user is asked again.
    const QJsonObject stored = QJsonDocument::fromJson(QByteArray::fromStdString(*bytes)).object();
    for (auto collection = stored.begin(); collection != stored.end(); ++collection) {
        for (const QJsonValue& path : collection.value().toArray()) {
            if (path.isString())
                byCollection_[collection.key().toStdString()].insert(path.toString().toStdString());
        }
    }
}

std::set<std::filesystem::path> PickedFiles::files(const std::string& collectionID)
{
    load();
    const auto found = byCollection_.find(collectionID);
    if (found == byCollection_.end())
        return {};
    return { found->second.begin(), found->second.end() };
}

void PickedFiles::remember(const std::string& collectionID, const std::filesystem::path& file)
{
    load();
    if (!byCollection_[collectionID].insert(file.lexically_normal().string()).second)
        return;
    QJsonObject stored;
    for (const auto& [collection, paths] : byCollection_) {
        QJsonArray list;
        for (const std::string& path : paths)
            list.append(QString::fromStdString(path));
        stored.insert(QString::fromStdString(collection), list);
    }
    std::error_code ignored; // a folder that can't be made fails the write below, which says so
    std::filesystem::create_directories(file_.parent_path(), ignored);
    const QByteArray bytes = QJsonDocument(stored).toJson(QJsonDocument::Indented);
    // Only its owner may read which files of theirs the user sends where.
    writeFileAtomically(file_, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

} // namespace vellumbry::app
