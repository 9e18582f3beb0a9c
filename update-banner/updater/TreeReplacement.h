#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vellumbry::app {

// Puts an unpacked install tree in place of the installed one, file by file, so that wherever it
// is stopped (a failure, a crash, the power) the tree can be made whole again, old or new. The
// work folder holds the new tree ("new"), the old files kept aside ("old": a second name, else
// the file moved) and the journal (ReplacementJournal), written before the first file moves.
// Each new file is renamed over its old one, so that every path names a whole file, old or new,
// at every moment; the program goes last, so that until then the old program is the one that
// starts. Only when every new file is in (and the journal says so) do the files the new list no
// longer names go. A step that fails undoes everything done, in reverse. Runs on a worker thread
// or, at start, on the main thread; never two on one prefix at a time (WorkFolder's lock).
namespace TreeReplacement {

struct Versions {
    std::string from; // running when the replacement began
    std::string to; // of the new tree
};

// Whether an unpacked archive is an install tree: its list names each of the files it holds
// once, the program and the list among them. Throws UpdateInstallError when it isn't.
void checkTree(const std::filesystem::path& staged);

// Called after each step, with how many were done.
using Step = std::function<void(std::size_t done)>;

// Replaces the tree in `prefix` by the one in `work`/new (an install tree: checkTree), then
// removes the work folder. Throws UpdateInstallError when it fails: the tree is then as it was,
// and the work folder gone, unless the sentence says that old files wait in it (the next start
// tries again). `afterEach` is called after each new file is renamed into place, with how many
// are in; anything else it throws passes through as a crash would: the tree and the work folder
// stay as they are, for mend().
void replace(const std::filesystem::path& prefix, const std::filesystem::path& work, const Versions& versions,
    const Step& afterEach = {});

// What a start did with a replacement it found cut short.
struct Mended {
    enum class Way {
        finished, // the new version runs: the rest of the new tree was put in place
        undone, // the old version runs: the old tree was put back
        leftAlone, // another version runs (the tree was installed anew since): the tree stays
        unreadable, // its journal can't be read: the tree and the work folder stay as they are
    };
    Way way = Way::leftAlone;
    Versions versions; // none when unreadable
    // Some of it couldn't be done: one sentence, and the work folder stays for the next start.
    std::string problem;
};

// Finishes the replacement whose journal is in `work` when the running version is the new one,
// and undoes it when it is the old one; either way the work folder then goes. None when `work`
// holds no journal (nothing was replaced yet); `unreadable` when it holds one that can't be read.
// Cut short anywhere (a crash, the power), it can be run again, by either version, and goes on
// from where it stood. `afterEachChange` is called after each change it makes on disk, with how
// many it made; anything it throws passes through as a crash would.
std::optional<Mended> mend(const std::filesystem::path& prefix, const std::filesystem::path& work,
    const std::string& runningVersion, const Step& afterEachChange = {});

} // namespace TreeReplacement

} // namespace vellumbry::app
