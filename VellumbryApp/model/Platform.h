#pragma once

#include "base/Trash.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the app model asks of the desktop, behind small interfaces: the views fill them in with
// Qt widgets, the tests with fakes. The model itself never shows anything.
namespace vellumbry::app {

// Single-shot timers on the main thread: debounced saves, notices, the history write.
class Timers {
public:
    using Handle = std::uint64_t;
    virtual ~Timers() = default;
    // Calls the action once, on the main thread, after the delay; cancelling first stops it.
    virtual Handle after(std::chrono::milliseconds delay, std::function<void()> action) = 0;
    // Cancelling an unknown or fired handle does nothing.
    virtual void cancel(Handle handle) = 0;
};

struct OpenPanelOptions {
    std::string prompt;
    std::string message;
    bool canCreateFolders = false;
    std::optional<std::filesystem::path> startingFolder;
};

// The kinds of file an open-file panel offers; anyData admits every file.
enum class FileType { json, yaml, anyData, png };

struct OpenFilePanelOptions {
    std::string message;
    // Empty: every file.
    std::vector<FileType> allowedTypes;
    std::string prompt;
    std::optional<std::filesystem::path> startingFolder;
};

struct SavePanelOptions {
    std::string message;
    std::string prompt;
    // The file name the panel offers.
    std::string suggestedName;
    // Added to a name the user typed without an extension ("csv", "mcpb"); empty: none.
    std::string defaultExtension;
    std::optional<std::filesystem::path> startingFolder;
};

// Modal questions and panels; each blocks until answered.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A folder the user chose, or none when the panel was cancelled.
    virtual std::optional<std::filesystem::path> chooseFolder(const OpenPanelOptions& options) = 0;
    // A save panel for a new folder: the path the user named, or none when cancelled.
    virtual std::optional<std::filesystem::path> chooseNewFolder(
        const std::string& name, const std::string& prompt, const std::string& message) = 0;
    // One existing file the user chose (never a folder), or none when the panel was cancelled.
    virtual std::optional<std::filesystem::path> chooseFile(const OpenFilePanelOptions& options) = 0;
    // Where a new file goes: the path the user named (a file there is replaced only after the panel
    // asked), or none when cancelled.
    virtual std::optional<std::filesystem::path> chooseSaveFile(const SavePanelOptions& options) = 0;
    // True when the user chose the confirming button (the first).
    virtual bool confirm(const std::string& message, const std::string& informative, const std::string& confirmButton,
        const std::string& cancelButton) = 0;
    // A modal alert with these buttons, the first confirming, the one at `defaultButton` the
    // default (Return): the index of the button chosen, or none when it was dismissed otherwise.
    virtual std::optional<std::size_t> ask(const std::string& message, const std::string& informative,
        const std::vector<std::string>& buttons, std::size_t defaultButton = 0) = 0;
};

// The clipboard, the file manager and the browser.
class Desktop {
public:
    virtual ~Desktop() = default;
    virtual void copyText(const std::string& text) = 0;
    // Shows a file manager window with this one item selected.
    virtual void reveal(const std::filesystem::path& item) = 0;
    // http and https only. False when no browser could be started to show the page (none is
    // set up), or the address is no web page's.
    virtual bool openURL(const std::string& url) = 0;
    // Speaks a notice for screen readers; may do nothing.
    virtual void announce(const std::string& text) = 0;
};

struct Platform {
    std::shared_ptr<Timers> timers;
    std::shared_ptr<Dialogs> dialogs;
    std::shared_ptr<Desktop> desktop;
    Trash trash;
    std::function<std::chrono::system_clock::time_point()> clock;
};

}  // namespace vellumbry::app
