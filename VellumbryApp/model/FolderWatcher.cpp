/*
 * Turns inotify events into one callback per changed collection for each round of reading. watch
 * compares the wanted directories with those already watched and adds or releases only the
 * difference, while readEvents maps each event's descriptor back to its collections. Two maps hold
 * the same watches from both sides, watched_ by collection and watchers_ by descriptor, so each
 * change to one must be matched in the other.
 */
#include "FolderWatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace vellumbry::app {

namespace {

// IN_ONLYDIR is a flag rather than an event: adding a watch fails when the path is not a
// directory.
constexpr std::uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM
    | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

} // namespace

FolderWatcher::FolderWatcher(std::function<void(const UUID&)> changed, QObject* parent)
    : QObject(parent)
    , changed_(std::move(changed))
    , inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (inotify_ < 0)
        return;
    notifier_ = new QSocketNotifier(inotify_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &FolderWatcher::readEvents);
}

FolderWatcher::~FolderWatcher()
{
    // The notifier goes before the descriptor it listens on is closed; left to QObject's own child
    // cleanup, it would outlive the descriptor.
    delete notifier_;
    if (inotify_ >= 0)
        ::close(inotify_);
}

void FolderWatcher::watch(
    const UUID& collection, const std::filesystem::path& root, const std::vector<std::filesystem::path>& directories)
{
    if (inotify_ < 0)
        return;
    std::map<std::filesystem::path, Names> wanted;
    for (const std::filesystem::path& directory : directories)
        wanted.emplace(directory, std::nullopt);
    // A trailing slash survives normalising and leaves no file name: "/work/api/" becomes
    // "/work/api" through parent_path, which gives the parent "/work" and the name "api".
    const std::filesystem::path folder = root.lexically_normal();
    const std::filesystem::path named = folder.has_filename() ? folder : folder.parent_path();
    // The file system's root is its own parent and gets no such entry. emplace does not replace,
    // so a parent that is also a listed directory keeps its watch on every visible name.
    if (named.has_parent_path() && named.parent_path() != named)
        wanted.emplace(named.parent_path(), named.filename().string());

    std::map<std::filesystem::path, Watch>& mine = watched_[collection];
    for (auto entry = mine.begin(); entry != mine.end();) {
        const auto kept = wanted.find(entry->first);
        // A directory whose name filter changed is released here and added again below with the
        // new filter.
        if (kept != wanted.end() && kept->second == entry->second.names) {
            ++entry;
            continue;
        }
        release(entry->second.descriptor, collection);
        entry = mine.erase(entry);
    }
    for (const auto& [directory, names] : wanted) {
        if (mine.contains(directory))
            continue;
        // The same directory (or a link to it) gives the same descriptor to every collection.
        const int descriptor = ::inotify_add_watch(inotify_, directory.c_str(), watchedEvents);
        if (descriptor < 0)
            continue;
        mine.emplace(directory, Watch { descriptor, names });
        watchers_[descriptor].insert_or_assign(collection, names);
    }
}

void FolderWatcher::unwatch(const UUID& collection)
{
    const auto found = watched_.find(collection);
    if (found == watched_.end())
        return;
    for (const auto& [directory, watch] : found->second)
        release(watch.descriptor, collection);
    watched_.erase(found);
}

// Collections can share a descriptor, so the kernel's watch is removed only when the last of them
// lets go.
void FolderWatcher::release(int descriptor, const UUID& collection)
{
    const auto found = watchers_.find(descriptor);
    if (found == watchers_.end())
        return;
    found->second.erase(collection);
    if (!found->second.empty())
        return;
    watchers_.erase(found);
    ::inotify_rm_watch(inotify_, descriptor);
}

void FolderWatcher::readEvents()
{
    std::set<UUID> changed;
    // Room for 64 events with the longest possible name; a buffer too small for the next event
    // would make read fail.
    alignas(inotify_event) char buffer[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
    for (;;) {
        const ssize_t length = ::read(inotify_, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        // The descriptor is non-blocking, so an emptied queue ends the loop with an error instead
        // of waiting.
        if (length <= 0)
            break;
        for (std::size_t offset = 0; offset < static_cast<std::size_t>(length);) {
            inotify_event event {};
            std::memcpy(&event, buffer + offset, sizeof event);
            const char* name = buffer + offset + sizeof(inotify_event);
            // event.len counts the name with its padding zeros, so this lands on the next event's
            // header.
            offset += sizeof(inotify_event) + event.len;
            if (event.mask & IN_Q_OVERFLOW) {
                // Events were lost: any folder may have changed.
                for (const auto& [collection, directories] : watched_)
                    changed.insert(collection);
                continue;
            }
            // Events still queued after a release, and the IN_IGNORED that inotify_rm_watch itself
            // causes, carry a descriptor no longer in the map and are dropped.
            const auto watchers = watchers_.find(event.wd);
            if (watchers == watchers_.end())
                continue;
            const bool hidden = event.len > 0 && name[0] == '.';
            for (const auto& [collection, names] : watchers->second) {
                // Without a filter, every event but one on a hidden name counts, also a nameless
                // one about the directory itself. With the filter "api", only events naming "api"
                // count.
                if (!names ? !hidden : event.len > 0 && *names == name)
                    changed.insert(collection);
            }
            // The directory went away, and its watch with it.
            if (event.mask & IN_IGNORED) {
                const int gone = event.wd;
                // Forgetting the directory on both sides lets a later watch call add it afresh
                // once it exists again.
                for (const auto& [collection, names] : watchers->second) {
                    std::erase_if(
                        watched_[collection], [gone](const auto& entry) { return entry.second.descriptor == gone; });
                }
                watchers_.erase(watchers);
            }
        }
    }
    // Called after the loops over both maps have ended, so a callback that calls watch or unwatch
    // does not invalidate an iterator in use.
    for (const UUID& collection : changed)
        changed_(collection);
}

} // namespace vellumbry::app
