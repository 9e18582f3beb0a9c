#pragma once

#include "base/UUID.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <vector>

class QSocketNotifier;

namespace vellumbry::app {

// Tells which open collection's folder changed on disk: one inotify watch on each directory a
// collection reads (files made, changed, moved or deleted in it, and the directory itself going
// away). Names beginning with "." are no collection files (the app's own temporary files, Git's
// folder) and are passed over. Without inotify it watches nothing and says nothing; the window
// becoming active still has every folder looked at. Main thread: the events are read when the
// descriptor becomes readable.
class FolderWatcher : public QObject {
    Q_OBJECT
public:
    // `changed` gets the id of each collection whose folder saw a change, as often as it did.
    explicit FolderWatcher(std::function<void(const UUID&)> changed, QObject* parent = nullptr);
    ~FolderWatcher() override;
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // Watches exactly these directories for the collection from now on (absolute paths). A
    // directory that cannot be watched (gone, or the system's limit reached) is left out.
    void watch(const UUID& collection, const std::vector<std::filesystem::path>& directories);
    void unwatch(const UUID& collection);

private:
    void readEvents();
    void release(int descriptor, const UUID& collection);

    std::function<void(const UUID&)> changed_;
    int inotify_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    // Watch descriptor → the collections that watch it (two may share a directory).
    std::map<int, std::set<UUID>> watchers_;
    // Collection → its directories and their watch descriptors.
    std::map<UUID, std::map<std::filesystem::path, int>> watched_;
};

} // namespace vellumbry::app
