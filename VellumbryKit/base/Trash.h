#pragma once

#include <chrono>
#include <filesystem>
#include <functional>

namespace vellumbry {

// The user's freedesktop.org trash can: items are moved into "files" with an info file in "info"
// that remembers where they came from and when, so the file manager can put them back. An item
// on another mount goes to that mount's own trash ($topdir/.Trash/$uid, else $topdir/.Trash-$uid),
// since a rename can't leave its file system. An item that cannot be moved to a trash stays
// where it is: nothing is ever copied and deleted, or deleted instead.
class Trash {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    Trash(std::filesystem::path folder, Clock clock);
    // $XDG_DATA_HOME/Trash, else ~/.local/share/Trash, with the system clock.
    static Trash home();

    const std::filesystem::path& folder() const { return folder_; }

    // Moves a file or folder into the trash of its mount and returns where it went there.
    // Throws FileError.
    std::filesystem::path moveToTrash(const std::filesystem::path& item) const;

private:
    std::filesystem::path folder_;
    Clock clock_;
};

}  // namespace vellumbry
