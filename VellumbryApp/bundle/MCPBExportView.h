#pragma once

#include "bundle/BundlePacker.h"
#include "bundle/FolderContents.h"
#include "bundle/MCPBManifest.h"
#include "bundle/ManifestChecks.h"

#include <QFutureWatcher>
#include <QWidget>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

class QFileSystemWatcher;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTimer;
class QToolButton;

namespace vellumbry::app {

class Desktop;
class Dialogs;
class MCPBAboutForm;
class MCPBFilesView;
class MCPBIconPreview;
class MCPBServerForm;
class MCPBSettingsForm;

// What a walk reads from the server folder, off the main thread.
struct MCPBFolderRead {
    std::optional<std::string> icon;  // icon.png's bytes when they are a PNG
    MCPBContents contents;
};

// What the first load reads: the inspection's manifest besides.
struct MCPBFolderLoad {
    MCPBManifest manifest;
    MCPBFolderRead read;
};

// The window that turns one MCP server folder into an .mcpb bundle: four tabs over one
// manifest, a status of the checks, and Export. Reading the folder (the inspection, the icon,
// the walk) and packing run on the shared thread pool on copies; their results come back to
// the main thread through watchers the window owns, so a closed window drops them. The folder is
// read again when it or its entry point changes, and when the window becomes active again: a
// user mends it outside the app (npm install, chmod +x) and the checks follow. Stop during an
// export stops the pack, and so does closing the window: the destination keeps what it had. The
// window never writes into the folder; the one file it writes is the bundle.
class MCPBExportView : public QWidget {
    Q_OBJECT
public:
    enum class Tab { about, server, settings, files };
    // Its size where the screen has room; on a shorter screen each tab's page scrolls in less
    // height, the tabs above and Export below still in view.
    static constexpr QSize preferredSize { 760, 640 };

    MCPBExportView(std::filesystem::path folder, std::shared_ptr<Dialogs> dialogs, std::shared_ptr<Desktop> desktop,
        std::function<void()> dismiss, QWidget* parent = nullptr);
    ~MCPBExportView() override;

    QSize sizeHint() const override { return preferredSize; }

    // The first load; once per window, whoever calls it first (the window's first showing).
    void load();
    // The Export… button.
    void exportBundle();
    // Cancel while an export runs: the pack stops, the window stays.
    void stopExport();

    const MCPBManifest& manifest() const { return manifest_; }
    // An edit from outside the tabs (the tests); runs the same path as the tabs' edits.
    void edit(const std::function<void(MCPBManifest&)>& change);
    const std::optional<std::string>& iconData() const { return iconData_; }
    const std::vector<MCPBIssue>& issues() const { return issues_; }
    std::size_t errorCount() const;
    bool isReading() const { return reading_; }
    bool isWorking() const { return working_; }
    // How many folder walks have been started (the load's included).
    int walkCount() const { return walks_; }
    void selectTab(Tab tab);
    Tab tab() const;

    QTabBar* tabBar() const { return tabs_; }
    QToolButton* statusButton() const { return status_; }
    QPushButton* exportButton() const { return export_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* resultText() const { return resultText_; }
    QLabel* failureText() const { return failure_; }
    QProgressBar* progress() const { return progress_; }
    MCPBFilesView* filesView() const { return files_; }
    MCPBIconPreview* iconPreview() const { return preview_; }
    MCPBAboutForm* aboutForm() const { return about_; }
    MCPBServerForm* serverForm() const { return server_; }
    MCPBSettingsForm* settingsForm() const { return settings_; }

signals:
    void loaded();
    void contentsChanged();
    // A pack's outcome arrived: the bundle written, a failure, or the stop that was asked for.
    void exportFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* header();
    QWidget* footer();
    void showPage(Tab tab);
    void replacePage(Tab tab, QWidget* form);
    void refreshPages();
    void edited();
    void iconChanged();
    void walk();
    // Watches the folder and the entry point as they are now, for changes made outside the app.
    void watchFolder();
    // A change of the folder: it is read again once the changes have paused.
    void folderChanged();
    void recheck();
    void showStatus();
    void finishExport();

    std::filesystem::path folder_;
    std::shared_ptr<Dialogs> dialogs_;
    std::shared_ptr<Desktop> desktop_;
    std::function<void()> dismiss_;

    MCPBManifest manifest_;
    std::optional<std::string> iconData_;
    MCPBContents contents_;
    std::vector<MCPBIssue> issues_;
    bool loaded_ = false;
    bool reading_ = false;
    // The user chose or removed the icon: a read of the folder leaves it as it is.
    bool iconChosen_ = false;
    // Another window took the focus: the next activation reads the folder again.
    bool wasInactive_ = false;
    bool working_ = false;
    int walks_ = 0;
    MCPBServerType walkedType_ = MCPBServerType::node;
    std::optional<std::filesystem::path> destination_;  // the last bundle written
    std::filesystem::path pendingDestination_;  // where the running export writes
    std::stop_source packStop_;  // the running export's stop; its pack thread watches it

    // The background work's results, delivered on the main thread. A walk started while another
    // runs replaces it: the older one's result is never applied.
    QFutureWatcher<MCPBFolderLoad>* loadWatcher_;
    QFutureWatcher<MCPBFolderRead>* walkWatcher_;
    QFutureWatcher<MCPBPackResult>* packWatcher_;
    // Changes come in bursts (npm install writes thousands of files): the folder is read once
    // they pause.
    QFileSystemWatcher* folderWatcher_;
    std::string watchedEntryPoint_; // the entry point the watcher was given
    QTimer* folderSettle_;

    // Which of the About, Server and Settings forms show an older manifest than the window's:
    // each is refreshed when it is next shown. The Server and Settings forms are made when first
    // shown.
    std::array<bool, 3> staleForms_ {};

    MCPBIconPreview* preview_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    MCPBAboutForm* about_ = nullptr;
    MCPBServerForm* server_ = nullptr;
    MCPBSettingsForm* settings_ = nullptr;
    MCPBFilesView* files_ = nullptr;
    QWidget* result_ = nullptr;
    QLabel* resultText_ = nullptr;
    QLabel* failure_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QToolButton* status_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* export_ = nullptr;
};

}  // namespace vellumbry::app
