#pragma once

#include "base/UUID.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QSocketNotifier;

namespace vellumbry::app {

// Tells which open collection's folder changed on disk: one inotify watch on each directory a
// collection reads (files made, changed, moved or deleted in it, and the directory itself going
// away), and one on the folder's parent for the folder's own name, so that a collection folder
// deleted and made again (a checkout of a commit from before it, then back) is noticed. Names
// beginning with "." are no collection files (the app's own temporary files, Git's folder) and
// are passed over. Without inotify it watches nothing and says nothing; the window becoming
// active still has every folder looked at. Main thread: the events are read when the descriptor
// becomes readable.
class FolderWatcher : public QObject {
    Q_OBJECT
public:
    // `changed` gets the id of each collection whose folder saw a change, as often as it did.
    explicit FolderWatcher(std::function<void(const UUID&)> changed, QObject* parent = nullptr);
    ~FolderWatcher() override;
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // Watches exactly these directories of the collection whose folder is `root` from now on
    // (absolute paths), and the entry of `root` in its parent. A directory that cannot be
    // watched (gone, or the system's limit reached) is left out.
    void watch(const UUID& collection, const std::filesystem::path& root,
        const std::vector<std::filesystem::path>& directories);
    void unwatch(const UUID& collection);

private:
    // Which names of a watched directory matter to a collection: every visible one, or one alone.
    using Names = std::optional<std::string>;
    struct Watch {
        int descriptor = -1;
        Names names;
    };

    void readEvents();
    void release(int descriptor, const UUID& collection);

    std::function<void(const UUID&)> changed_;
    int inotify_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    // Watch descriptor → the collections that watch it, with the names each looks at (two may
    // share a directory, and one collection's parent may be another's directory).
    std::map<int, std::map<UUID, Names>> watchers_;
    // Collection → its directories and their watches.
    std::map<UUID, std::map<std::filesystem::path, Watch>> watched_;
};

} // namespace vellumbry::app
