#pragma once

#include <chrono>
#include <filesystem>
#include <functional>

namespace vellumbry {

// The user's freedesktop.org trash can: items are moved into "files" with an info file in "info"
// that remembers where they came from and when, so the file manager can put them back. An item
// that cannot be moved there stays where it is: nothing is ever deleted instead.
class Trash {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    Trash(std::filesystem::path folder, Clock clock);
    // $XDG_DATA_HOME/Trash, else ~/.local/share/Trash, with the system clock.
    static Trash home();

    const std::filesystem::path& folder() const { return folder_; }

    // Moves a file or folder into the trash and returns where it went there. Throws FileError.
    std::filesystem::path moveToTrash(const std::filesystem::path& item) const;

private:
    std::filesystem::path folder_;
    Clock clock_;
};

}  // namespace vellumbry
