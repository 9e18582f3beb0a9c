#pragma once

#include "AppModel.h"
#include "Platform.h"

#include "building/MemorySecretStore.h"
#include "support/TempDir.h"

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <thread>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vellumbry::app::testing {

// Runs the main thread's event loop until the condition holds, for at most about 20 s.
inline bool pumpUntil(const std::function<bool()>& condition)
{
    for (int round = 0; round < 4000 && !condition(); ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

// Timers on a clock that only moves when the test says so.
class ManualTimers final : public Timers {
public:
    Handle after(std::chrono::milliseconds delay, std::function<void()> action) override
    {
        const Handle handle = next_++;
        pending_[handle] = { now_ + delay, std::move(action) };
        return handle;
    }
    void cancel(Handle handle) override { pending_.erase(handle); }

    // Moves the clock forward, firing what falls due in order.
    void advance(std::chrono::milliseconds by)
    {
        const auto until = now_ + by;
        for (;;) {
            auto next = pending_.end();
            for (auto entry = pending_.begin(); entry != pending_.end(); ++entry) {
                if (entry->second.due <= until && (next == pending_.end() || entry->second.due < next->second.due))
                    next = entry;
            }
            if (next == pending_.end())
                break;
            now_ = next->second.due;
            auto action = std::move(next->second.action);
            pending_.erase(next);
            action();
        }
        now_ = until;
    }
    std::size_t pendingCount() const { return pending_.size(); }

private:
    struct Pending {
        std::chrono::milliseconds due;
        std::function<void()> action;
    };
    std::map<Handle, Pending> pending_;
    std::chrono::milliseconds now_ { 0 };
    Handle next_ = 1;
};

class FakeDialogs final : public Dialogs {
public:
    std::optional<std::filesystem::path> chooseFolder(const OpenPanelOptions& options) override
    {
        panels.push_back(options);
        return std::exchange(nextFolder, std::nullopt);
    }
    std::optional<std::filesystem::path> chooseNewFolder(
        const std::string& name, const std::string&, const std::string&) override
    {
        suggestedNames.push_back(name);
        return std::exchange(nextFolder, std::nullopt);
    }
    bool confirm(const std::string& message, const std::string&, const std::string&, const std::string&) override
    {
        questions.push_back(message);
        return confirmAnswer;
    }
    std::optional<std::filesystem::path> chooseFile(const OpenFilePanelOptions& options) override
    {
        filePanels.push_back(options);
        return std::exchange(nextFile, std::nullopt);
    }
    std::optional<std::filesystem::path> chooseSaveFile(const SavePanelOptions& options) override
    {
        savePanels.push_back(options);
        return std::exchange(nextSaveFile, std::nullopt);
    }
    std::optional<std::size_t> ask(const std::string& message, const std::string& informative,
        const std::vector<std::string>& buttons, std::size_t defaultButton = 0) override
    {
        questions.push_back(message);
        informatives.push_back(informative);
        askedButtons.push_back(buttons);
        defaultButtons.push_back(defaultButton);
        // What the user does while the question is up, as a window-modal question lets them.
        if (whileAsking)
            whileAsking(message);
        return askAnswer;
    }

    std::optional<std::filesystem::path> nextFolder;
    std::optional<std::filesystem::path> nextFile;
    std::optional<std::filesystem::path> nextSaveFile;
    std::vector<SavePanelOptions> savePanels;
    std::vector<OpenFilePanelOptions> filePanels;
    bool confirmAnswer = false;
    std::optional<std::size_t> askAnswer;
    std::vector<std::vector<std::string>> askedButtons;
    std::vector<std::size_t> defaultButtons;
    std::function<void(const std::string& message)> whileAsking;
    std::vector<OpenPanelOptions> panels;
    std::vector<std::string> questions;
    std::vector<std::string> informatives;
    std::vector<std::string> suggestedNames;
};

class FakeDesktop final : public Desktop {
public:
    void copyText(const std::string& text) override { copied.push_back(text); }
    void reveal(const std::filesystem::path& item) override { revealed.push_back(item); }
    bool openURL(const std::string& url) override
    {
        opened.push_back(url);
        return hasBrowser;
    }
    void announce(const std::string& text) override { announced.push_back(text); }

    // Whether a browser takes the pages opened.
    bool hasBrowser = true;

    std::vector<std::string> copied;
    std::vector<std::filesystem::path> revealed;
    std::vector<std::string> opened;
    std::vector<std::string> announced;
};

// A keyring that cannot be reached: every write fails, reads see nothing.
class UnreachableSecretStore final : public SecretStore {
public:
    std::optional<std::string> get(const std::string&, const std::string&) const override { return std::nullopt; }
    void set(const std::optional<std::string>&, const std::string&, const std::string&) override
    {
        throw SecretStoreError(SecretStoreError::Kind::unavailable, "No keyring answers on this computer.");
    }
    std::vector<std::string> names(const std::string&) const override { return {}; }
};

// One app's surroundings: a settings file, a trash and fakes, in a temporary folder.
struct AppHarness {
    vellumbry::testing::TempDir home;
    std::shared_ptr<ManualTimers> timers = std::make_shared<ManualTimers>();
    std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
    std::shared_ptr<SecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::shared_ptr<CertificateVault> vault = std::make_shared<MemoryCertificateVault>();

    std::filesystem::path settingsFile() const { return home / "config" / "settings.json"; }
    std::filesystem::path trashFolder() const { return home / "Trash"; }
    std::filesystem::path documentsFolder() const { return home / "Documents"; }

    // `loadLater`: the history and the remembered folders wait for loadRemembered().
    std::unique_ptr<AppModel> start(bool loadLater = false)
    {
        Platform platform { timers, dialogs, desktop,
            Trash(trashFolder(), [] { return std::chrono::system_clock::time_point {}; }),
            [] { return std::chrono::system_clock::time_point {}; } };
        return std::make_unique<AppModel>(AppModel::Services { std::make_shared<Settings>(settingsFile()), secrets,
            vault, std::move(platform), home / "data", documentsFolder(), loadLater });
    }
};

}  // namespace vellumbry::app::testing

#include "storage/CollectionFiles.h"
#include "base/AtomicFile.h"
#include "support/GitRepository.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vellumbry::app::testing {

// An OpenCollection folder holding the requests (id → url), written as the app writes them.
inline void makeCollection(const std::filesystem::path& folder, const std::string& name,
    const std::vector<std::pair<std::string, std::string>>& requests = {})
{
    std::filesystem::create_directories(folder);
    CollectionFiles::saveCollectionFile(APICollection(name), folder);
    double seq = 1;
    for (const auto& [id, url] : requests) {
        const auto slash = id.rfind('/');
        if (slash != std::string::npos)
            std::filesystem::create_directories(folder / id.substr(0, slash));
        std::string stem = std::filesystem::path(id).stem().string();
        APIRequest request(id, stem, RequestKind::http, "GET", url);
        request.seq = seq++;
        CollectionFiles::saveRequest(request, folder);
    }
}

// The text of a request file as a person writes it: its name, place, method and URL, and a
// "headers" block when given (indented two spaces, under "http").
inline std::string requestFile(const std::string& name, int seq, const std::string& method, const std::string& url,
    const std::string& headers = {})
{
    return "info:\n  name: " + name + "\n  type: http\n  seq: " + std::to_string(seq) + "\n\nhttp:\n  method: " + method
        + "\n  url: " + url + "\n" + headers;
}

// A collection in a new Git repository, committed on the branch "main": Users (seq 1) and
// Orders (seq 2) at the top and Audit in the folder "admin", each a GET of its path under `base`.
inline void makeTeamRepository(const std::filesystem::path& folder, const std::string& base)
{
    std::filesystem::create_directories(folder / "admin");
    vellumbry::testing::git(folder, { QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main") });
    writeFileAtomically(folder / "opencollection.yml", "opencollection: 1.0.0\n\ninfo:\n  name: Team API\n");
    writeFileAtomically(folder / "Users.yml", requestFile("Users", 1, "GET", base + "/users"));
    writeFileAtomically(folder / "Orders.yml", requestFile("Orders", 2, "GET", base + "/orders"));
    writeFileAtomically(folder / "admin" / "Audit.yml", requestFile("Audit", 1, "GET", base + "/audit"));
    vellumbry::testing::commitAll(folder, "main");
}

inline std::string fileText(const std::filesystem::path& file)
{
    return readTextFile(file).value_or("");
}

// Writes a file as another program does (a teammate's script, a checkout), its folders made.
inline void writeFile(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    writeFileAtomically(file, text);
}

// The lines `git diff` removes and adds in the folder's repository, without its headers.
inline std::pair<std::vector<std::string>, std::vector<std::string>> changedLines(const std::filesystem::path& folder)
{
    std::vector<std::string> removed;
    std::vector<std::string> added;
    std::istringstream diff(vellumbry::testing::git(folder, { QStringLiteral("diff"), QStringLiteral("-U0") }));
    for (std::string line; std::getline(diff, line);) {
        if (line.starts_with("---") || line.starts_with("+++"))
            continue;
        if (line.starts_with('-'))
            removed.push_back(line.substr(1));
        else if (line.starts_with('+'))
            added.push_back(line.substr(1));
    }
    return { removed, added };
}

// Sends the request and waits for the send to end: the body of its response, else the sentence
// it ended with.
inline std::string sendAndWait(AppModel& model, const std::string& requestID, Workspace& workspace)
{
    model.send(requestID, workspace);
    RunState& state = model.runState(requestID, workspace);
    EXPECT_TRUE(pumpUntil([&] { return !state.running; }));
    return state.response ? state.response->body : state.error.value_or("no response");
}

}  // namespace vellumbry::app::testing
