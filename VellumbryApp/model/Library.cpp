/*
 * Keeps three values in the settings: the list of collection folders, a map from folder path to
 * collection ID, and a map from body file path to the file it led to. load settles an ID for each
 * folder it finds and writes the list back; save replaces the list with the workspaces it is
 * given. Both add the entries load put in unavailable_, so a load has to come before the first
 * save. The set of accessed files lives in memory only.
 */
#include "Library.h"

#include "Workspace.h"

#include "base/UUID.h"

#include <QJsonObject>

namespace vellumbry::app {

namespace {

    // Uses the error-code overload, so a folder that can't be examined counts as not there instead
    // of throwing.
    std::optional<std::filesystem::path> resolveFolder(const std::string& stored)
    {
        std::error_code error;
        if (stored.empty() || !std::filesystem::is_directory(stored, error))
            return std::nullopt;
        return Library::canonical(stored);
    }

    // Without an ID the key is left out, so the next load can tell that none was stored.
    QJsonObject element(const QString& bookmark, const std::optional<std::string>& id)
    {
        QJsonObject object { { "bookmark", bookmark } };
        if (id)
            object.insert("id", QString::fromStdString(*id));
        return object;
    }

    std::vector<std::string> bodyFiles(const APIRequest& request)
    {
        std::vector<std::string> paths;
        if (request.body.mode == Body::Mode::file) {
            for (const FileVariant& file : request.body.files)
                paths.push_back(file.path);
        }
        if (request.body.mode == Body::Mode::multipart) {
            for (const MultipartField& field : request.body.multipart)
                paths.insert(paths.end(), field.files.begin(), field.files.end());
        }
        return paths;
    }

}  // namespace

Library::Library(Settings& settings) : settings_(settings) { }

std::string Library::newCollectionID()
{
    return UUID::random().text();
}

std::filesystem::path Library::canonical(const std::filesystem::path& path)
{
    std::error_code error;
    // weakly_canonical accepts a path whose last parts don't exist. When it fails, the path is
    // only tidied as text, and a relative one stays relative.
    auto resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    if (error)
        return path.lexically_normal();
    return resolved;
}

Library::Loaded Library::load()
{
    unavailable_ = {};
    Loaded loaded;
    QJsonArray toWrite;
    for (const QJsonValue& stored : settings_.value("collectionBookmarks").toArray()) {
        QString bookmark;
        std::optional<std::string> id;
        if (stored.isString()) {
            bookmark = stored.toString();
        } else if (stored.isObject() && stored.toObject().value("bookmark").isString()) {
            bookmark = stored.toObject().value("bookmark").toString();
            if (stored.toObject().value("id").isString())
                id = stored.toObject().value("id").toString().toStdString();
        } else {
            continue;
        }
        const auto folder = resolveFolder(bookmark.toStdString());
        if (!folder) {
            unavailable_.append(element(bookmark, id));
            // "/work/api" gives "api"; a path ending in a slash has no last part, so its entry is
            // kept but no name is reported.
            const std::string name = std::filesystem::path(bookmark.toStdString()).lexically_normal().filename().string();
            if (!name.empty())
                loaded.unavailableNames.push_back(name);
            continue;
        }
        bool byName = false;
        // The entry's own ID comes first, then the one mapped to the path; a new one is made only
        // when both are absent, and byName marks just that case.
        if (!id)
            id = collectionID(*folder);
        if (!id) {
            id = newCollectionID();
            byName = true;
        }
        setCollectionID(*id, *folder);
        toWrite.append(element(QString::fromStdString(folder->string()), id));
        const bool known = std::any_of(loaded.entries.begin(), loaded.entries.end(),
            [&](const Entry& entry) { return entry.url == *folder; });
        if (!known)
            loaded.entries.push_back({ *folder, *id, byName });
    }
    // Missing folders move to the end: A, missing B, C is written back as A, C, B.
    for (const QJsonValue& entry : unavailable_)
        toWrite.append(entry);
    settings_.set("collectionBookmarks", toWrite);
    return loaded;
}

void Library::save(const std::vector<const Workspace*>& workspaces)
{
    QJsonArray toWrite;
    for (const Workspace* workspace : workspaces)
        toWrite.append(element(QString::fromStdString(canonical(workspace->root()).string()), workspace->secretID()));
    for (const QJsonValue& entry : unavailable_)
        toWrite.append(entry);
    settings_.set("collectionBookmarks", toWrite);
}

std::optional<std::string> Library::collectionID(const std::filesystem::path& folder) const
{
    // Looked up by canonical path, so a link and the folder it leads to share one ID.
    const QJsonValue stored = settings_.value("collectionIDs").toObject().value(QString::fromStdString(canonical(folder).string()));
    if (!stored.isString())
        return std::nullopt;
    return stored.toString().toStdString();
}

void Library::setCollectionID(const std::string& id, const std::filesystem::path& folder)
{
    QJsonObject ids = settings_.value("collectionIDs").toObject();
    ids.insert(QString::fromStdString(canonical(folder).string()), QString::fromStdString(id));
    settings_.set("collectionIDs", ids);
}

void Library::rememberFile(const std::filesystem::path& file)
{
    QJsonObject files = settings_.value("fileBookmarks").toObject();
    const QString key = QString::fromStdString(file.string());
    std::error_code error;
    // The key is the path as given, the value its canonical form; a path that is not a regular
    // file loses its earlier entry.
    if (std::filesystem::is_regular_file(file, error))
        files.insert(key, QString::fromStdString(canonical(file).string()));
    else
        files.remove(key);
    settings_.set("fileBookmarks", files);
    accessedFiles_.insert(file.string());
}

void Library::reopenFiles(const APIRequest& request)
{
    std::vector<std::string> kept;
    for (const std::string& path : bodyFiles(request)) {
        if (path.starts_with("/") && !accessedFiles_.contains(path))
            kept.push_back(path);
    }
    if (kept.empty())
        return;
    // Read once, before the loop: rememberFile below rewrites the setting but not this copy.
    const QJsonValue stored = settings_.value("fileBookmarks");
    if (!stored.isObject())
        return;
    for (const std::string& path : kept) {
        const QJsonValue bookmark = stored.toObject().value(QString::fromStdString(path));
        if (!bookmark.isString())
            continue;
        std::error_code error;
        const std::filesystem::path target = bookmark.toString().toStdString();
        if (!std::filesystem::is_regular_file(target, error))
            continue;
        accessedFiles_.insert(path);
        // If /a/link was stored with /data/real, both paths end up marked as accessed, and
        // /data/real gets an entry of its own.
        if (target != std::filesystem::path(path))
            rememberFile(target);
    }
}

}  // namespace vellumbry::app
