/*
 * Replaces the file panels and the desktop with objects that answer from preset fields and log
 * what they were asked, and adds helpers to write and read whole files. A test sets the answer
 * before the action that asks for it and reads the log afterwards. The logs only grow here, so a
 * test counting one step clears them first.
 */
#pragma once

#include "model/Platform.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vellumbry::app::testing {

// Panels answered by the test: the file to choose and where to save, with what was asked.
class FakeDialogs final : public Dialogs {
public:
    // Handed back as it is, unset meaning that no file was chosen. It stays in force for later
    // panels until the test changes it.
    std::optional<std::filesystem::path> chosenFile;
    std::optional<std::filesystem::path> saveAs;
    std::vector<SavePanelOptions> savePanels;
    std::vector<OpenFilePanelOptions> openPanels;
    // The questions and notes put up, message and informative text.
    std::vector<std::pair<std::string, std::string>> asked;

    std::optional<std::filesystem::path> chooseFolder(const OpenPanelOptions&) override { return std::nullopt; }
    std::optional<std::filesystem::path> chooseNewFolder(const std::string&, const std::string&, const std::string&) override
    {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> chooseFile(const OpenFilePanelOptions& options) override
    {
        openPanels.push_back(options);
        return chosenFile;
    }
    std::optional<std::filesystem::path> chooseSaveFile(const SavePanelOptions& options) override
    {
        savePanels.push_back(options);
        return saveAs;
    }
    // Declines without leaving a trace in asked, unlike ask below.
    bool confirm(const std::string&, const std::string&, const std::string&, const std::string&) override { return false; }
    std::optional<std::size_t> ask(const std::string& message, const std::string& informative,
        const std::vector<std::string>&, std::size_t = 0) override
    {
        asked.emplace_back(message, informative);
        return std::nullopt;
    }
};

// Records the links opened and the files revealed.
class FakeDesktop final : public Desktop {
public:
    std::vector<std::string> opened;
    std::vector<std::filesystem::path> revealed;

    void copyText(const std::string&) override { }
    void reveal(const std::filesystem::path& item) override { revealed.push_back(item); }
    // Reports success, so the caller goes on as if the link had opened.
    bool openURL(const std::string& url) override
    {
        opened.push_back(url);
        return true;
    }
    void announce(const std::string&) override { }
};

// Makes the parent folders first, so "server/index.js" works in an empty folder. An existing file
// is replaced.
inline void putFile(const std::filesystem::path& folder, const std::string& relative, const std::string& bytes)
{
    const auto path = folder / relative;
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the bytes can be read
    // once the call returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that can't be opened reads as an empty string, the same as an empty file.
inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

}  // namespace vellumbry::app::testing
