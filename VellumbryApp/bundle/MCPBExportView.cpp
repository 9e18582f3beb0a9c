#include "MCPBExportView.h"

#include "BackgroundWork.h"
#include "FormFields.h"
#include "MCPBAboutForm.h"
#include "MCPBFilesView.h"
#include "MCPBFormRules.h"
#include "MCPBIconPreview.h"
#include "MCPBServerForm.h"
#include "MCPBSettingsForm.h"
#include "bundle/ManifestFromFolder.h"
#include "model/Platform.h"
#include "widgets/Colors.h"
#include "widgets/ScreenFittingArea.h"
#include "widgets/TextFormats.h"
#include "widgets/ThemeTint.h"

#include <QEvent>
#include <QFileSystemWatcher>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vellumbry::app {
namespace {

// How long the folder must stay unchanged before it is read again.
constexpr int folderSettleMilliseconds = 300;

MCPBFolderRead readFolder(const std::filesystem::path& folder, MCPBServerType type)
{
    return { MCPB::folderIcon(folder), MCPBPacker::contents(folder, type) };
}

}  // namespace

MCPBExportView::MCPBExportView(std::filesystem::path folder, std::shared_ptr<Dialogs> dialogs,
    std::shared_ptr<Desktop> desktop, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
    , folder_(std::move(folder))
    , dialogs_(std::move(dialogs))
    , desktop_(std::move(desktop))
    , dismiss_(std::move(dismiss))
    , loadWatcher_(new QFutureWatcher<MCPBFolderLoad>(this))
    , walkWatcher_(new QFutureWatcher<MCPBFolderRead>(this))
    , packWatcher_(new QFutureWatcher<MCPBPackResult>(this))
    , folderWatcher_(new QFileSystemWatcher(this))
    , folderSettle_(new QTimer(this))
{
    setFixedWidth(preferredSize.width());
    setMaximumHeight(preferredSize.height());
    ScreenFittingArea::markScrollsItself(*this);
    // The style draws the forms' group frames from images, and the first image a process reads
    // loads Qt's image plugins: tens of milliseconds that would land in the window's first
    // drawing. A pool thread loads them while the window is being made.
    QThreadPool::globalInstance()->start([] { (void)QImageReader::supportedImageFormats(); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    layout->addWidget(header());

    tabs_ = new QTabBar(this);
    tabs_->setAccessibleName(QStringLiteral("Section"));
    for (const QString& title : { QStringLiteral("About"), QStringLiteral("Server"), QStringLiteral("Settings"),
             QStringLiteral("Files && Checks") })
        tabs_->addTab(title);
    layout->addWidget(tabs_);

    // The About tab is what the window opens on; the Server and Settings tabs are made when first
    // chosen, so the opening builds, lays out and polishes one form, not three. Until then an
    // empty page holds their place.
    pages_ = new QStackedWidget(this);
    about_ = new MCPBAboutForm(manifest_, iconData_, *dialogs_, [this] { iconChanged(); }, pages_);
    files_ = new MCPBFilesView(pages_);
    for (QWidget* page : std::initializer_list<QWidget*> { about_, new QWidget(pages_), new QWidget(pages_), files_ })
        pages_->addWidget(page);
    layout->addWidget(pages_, 1);
    // A tab shows what the others changed: the Settings tab, for one, the arguments and
    // variables the Server tab edited.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) { showPage(static_cast<Tab>(index)); });

    result_ = new QFrame(this);
    result_->setObjectName(QStringLiteral("result"));
    result_->setStyleSheet(QStringLiteral("#result { background: rgba(52,199,89,0.08); border-radius: 6px; }"));
    auto* resultRow = new QHBoxLayout(result_);
    resultRow->setContentsMargins(8, 8, 8, 8);
    auto* check = new QLabel(result_);
    setSymbol(check, "checkmark.circle.fill", 16, methodColor("GET"));
    resultRow->addWidget(check);
    resultText_ = plainText({}, result_);
    // A stop of the Tab chain, so that the outcome can be read again after it was told (a label
    // that selects by keyboard takes the focus by click alone).
    resultText_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    resultText_->setFocusPolicy(Qt::StrongFocus);
    resultRow->addWidget(resultText_, 1);
    auto* reveal = new QPushButton(QStringLiteral("Show in File Manager"), result_);
    connect(reveal, &QPushButton::clicked, this, [this] {
        if (destination_)
            desktop_->reveal(*destination_);
    });
    resultRow->addWidget(reveal);
    result_->setVisible(false);
    layout->addWidget(result_);

    failure_ = plainText({}, this);
    failure_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    failure_->setFocusPolicy(Qt::StrongFocus);
    tintText(failure_, methodColor("DELETE"));
    failure_->setVisible(false);
    layout->addWidget(failure_);

    progress_ = new QProgressBar(this);
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setMaximumHeight(6);
    progress_->setVisible(false);
    layout->addWidget(progress_);

    layout->addWidget(footer());

    connect(loadWatcher_, &QFutureWatcher<MCPBFolderLoad>::finished, this, [this] {
        // Taken, not copied: a large folder's list is tens of thousands of paths.
        QFuture<MCPBFolderLoad> future = loadWatcher_->future();
        // On a busy machine the watcher can report "finished" a second time, for the empty
        // future it holds once the load's own has been taken from: only the load's end counts.
        if (!future.isStarted() || !future.isValid() || future.resultCount() == 0)
            return;
        MCPBFolderLoad load = future.takeResult();
        manifest_ = std::move(load.manifest);
        iconData_ = std::move(load.read.icon);
        contents_ = std::move(load.read.contents);
        walkedType_ = manifest_.serverType;
        reading_ = false;
        preview_->setData(iconData_);
        refreshPages();
        files_->setContents(contents_, iconData_.has_value());
        watchFolder();
        recheck();
        emit loaded();
        emit contentsChanged();
    });
    connect(walkWatcher_, &QFutureWatcher<MCPBFolderRead>::finished, this, [this] {
        QFuture<MCPBFolderRead> future = walkWatcher_->future();
        // As for the load: only the walk's own end counts, once.
        if (walkWatcher_->isCanceled() || !future.isValid() || future.resultCount() == 0)
            return;
        MCPBFolderRead read = future.takeResult();
        contents_ = std::move(read.contents);
        if (!iconChosen_ && iconData_ != read.icon) {
            iconData_ = std::move(read.icon);
            preview_->setData(iconData_);
            staleForms_[static_cast<std::size_t>(Tab::about)] = true;
            if (tab() == Tab::about)
                showPage(Tab::about);
        }
        reading_ = false;
        files_->setContents(contents_, iconData_.has_value());
        watchFolder();
        recheck();
        emit contentsChanged();
    });
    // A file written, moved or made executable: the folder, the entry point's folder or the
    // entry point itself tells it.
    folderSettle_->setSingleShot(true);
    folderSettle_->setInterval(folderSettleMilliseconds);
    connect(folderWatcher_, &QFileSystemWatcher::directoryChanged, this, &MCPBExportView::folderChanged);
    connect(folderWatcher_, &QFileSystemWatcher::fileChanged, this, &MCPBExportView::folderChanged);
    connect(folderSettle_, &QTimer::timeout, this, [this] {
        // The first load reads the folder anyway; what changed meanwhile is read once it is done.
        if (loadWatcher_->isRunning() || !loaded_) {
            folderSettle_->start();
            return;
        }
        walk();
    });
    connect(packWatcher_, &QFutureWatcher<MCPBPackResult>::finished, this, &MCPBExportView::finishExport);
    connect(packWatcher_, &QFutureWatcher<MCPBPackResult>::progressRangeChanged, progress_, &QProgressBar::setRange);
    connect(packWatcher_, &QFutureWatcher<MCPBPackResult>::progressValueChanged, progress_, &QProgressBar::setValue);
    recheck();
}

// A window closed during an export stops it: nobody would learn how it ended.
MCPBExportView::~MCPBExportView()
{
    packStop_.request_stop();
}

QWidget* MCPBExportView::header()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    preview_ = new MCPBIconPreview(row);
    layout->addWidget(preview_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* title = plainText(QStringLiteral("Export MCP Bundle"), row);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    texts->addWidget(title);
    const QString path = QString::fromStdString(folder_.string());
    QLabel* folder = plainText({}, row);
    folder->setWordWrap(false);
    folder->setText(folder->fontMetrics().elidedText(path, Qt::ElideMiddle, preferredSize.width() - 120));
    // Tool tips take rich text: the path goes in escaped, so it shows as written.
    folder->setToolTip(QStringLiteral("<p style='white-space:pre'>") + path.toHtmlEscaped() + QStringLiteral("</p>"));
    tintText(folder, ThemeColor::secondaryText());
    texts->addWidget(folder);
    QLabel* about = plainText(QStringLiteral("A .mcpb file is the server, its files and a manifest in one: Claude for "
                                             "Mac and Windows installs it with a double-click and shows your settings "
                                             "as a form."),
        row);
    tintText(about, ThemeColor::secondaryText());
    texts->addWidget(about);
    layout->addLayout(texts, 1);
    return row;
}

QWidget* MCPBExportView::footer()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    status_ = new QToolButton(row);
    status_->setAutoRaise(true);
    status_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    status_->setToolTip(QStringLiteral("See every check"));
    // The checks take the focus, so that a screen reader reads them where the tab changed.
    connect(status_, &QToolButton::clicked, this, [this] {
        selectTab(Tab::files);
        files_->focusChecks();
    });
    layout->addWidget(status_);
    layout->addStretch(1);
    auto* manifestLink = new QPushButton(QStringLiteral("Manifest spec"), row);
    manifestLink->setFlat(true);
    manifestLink->setCursor(Qt::PointingHandCursor);
    connect(manifestLink, &QPushButton::clicked, this, [this] {
        const std::string_view url = MCPB::manifestSpecURL();
        if (MCPBFormRules::isHttpsLink(url))
            desktop_->openURL(std::string(url));
    });
    layout->addWidget(manifestLink);
    cancel_ = new QPushButton(row);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (working_)
            stopExport();
        else
            dismiss_();
    });
    layout->addWidget(cancel_);
    export_ = new QPushButton(QStringLiteral("Export\u2026"), row);
    export_->setDefault(true);
    export_->setAutoDefault(true);
    connect(export_, &QPushButton::clicked, this, &MCPBExportView::exportBundle);
    layout->addWidget(export_);
    return row;
}

void MCPBExportView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    load();
}

void MCPBExportView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    // Only another window taking the focus counts, not the window going away.
    if (!isActiveWindow()) {
        wasInactive_ = wasInactive_ || isVisible();
        return;
    }
    // Back from the terminal or the file manager: what the user did there shows.
    if (std::exchange(wasInactive_, false) && loaded_)
        folderChanged();
}

void MCPBExportView::folderChanged()
{
    folderSettle_->start();
}

void MCPBExportView::watchFolder()
{
    watchedEntryPoint_ = manifest_.entryPoint;
    const QStringList watched = folderWatcher_->files() + folderWatcher_->directories();
    if (!watched.isEmpty())
        folderWatcher_->removePaths(watched);
    // The entry point may not exist yet: then its folder, or the folder, tells when it comes.
    QStringList paths { QString::fromStdString(folder_.string()) };
    const std::filesystem::path entry = (folder_ / manifest_.entryPoint).lexically_normal();
    const bool inside = !manifest_.entryPoint.empty() && !manifest_.entryPoint.starts_with('/')
        && manifest_.entryPoint.find("..") == std::string::npos;
    if (inside) {
        for (const std::filesystem::path& path : { entry.parent_path(), entry }) {
            std::error_code error;
            if (path != folder_ && std::filesystem::exists(path, error))
                paths.append(QString::fromStdString(path.string()));
        }
    }
    paths.removeDuplicates();
    folderWatcher_->addPaths(paths);
}

void MCPBExportView::load()
{
    if (loaded_)
        return;
    loaded_ = true;
    reading_ = true;
    ++walks_;
    files_->setReading();
    loadWatcher_->setFuture(runInBackground<MCPBFolderLoad>([folder = folder_] {
        MCPBFolderLoad load;
        load.manifest = MCPBManifest::inspect(folder);
        load.read = readFolder(folder, load.manifest.serverType);
        return load;
    }));
}

void MCPBExportView::edit(const std::function<void(MCPBManifest&)>& change)
{
    change(manifest_);
    edited();
    refreshPages();
}

void MCPBExportView::refreshPages()
{
    // The page on show is refreshed now, the others when they are next chosen.
    staleForms_ = { true, true, true };
    showPage(tab());
}

void MCPBExportView::showPage(Tab tab)
{
    const auto index = static_cast<std::size_t>(tab);
    if (tab == Tab::server && !server_) {
        server_ = new MCPBServerForm(manifest_, folder_, *dialogs_, [this] { edited(); }, pages_);
        replacePage(tab, server_);
    } else if (tab == Tab::settings && !settings_) {
        settings_ = new MCPBSettingsForm(manifest_, [this] { edited(); }, pages_);
        replacePage(tab, settings_);
    } else if (index < staleForms_.size() && staleForms_[index]) {
        if (tab == Tab::about)
            about_->refresh();
        else if (tab == Tab::server)
            server_->refresh();
        else
            settings_->refresh();
    }
    if (index < staleForms_.size())
        staleForms_[index] = false;
    pages_->setCurrentIndex(static_cast<int>(tab));
}

void MCPBExportView::replacePage(Tab tab, QWidget* form)
{
    const int index = static_cast<int>(tab);
    QWidget* placeholder = pages_->widget(index);
    pages_->insertWidget(index, form);
    pages_->removeWidget(placeholder);
    placeholder->deleteLater();
}

void MCPBExportView::edited()
{
    // The form the edit came from shows it already; the others catch up when shown.
    for (std::size_t index = 0; index < staleForms_.size(); ++index)
        staleForms_[index] = staleForms_[index] || index != static_cast<std::size_t>(tab());
    // Only the server type decides what the walk keeps; other edits leave the list as it is.
    if (!(manifest_.serverType == walkedType_) && !loadWatcher_->isRunning())
        walk();
    if (loaded_ && !loadWatcher_->isRunning() && manifest_.entryPoint != watchedEntryPoint_)
        watchFolder();
    recheck();
}

void MCPBExportView::iconChanged()
{
    iconChosen_ = true;
    preview_->setData(iconData_);
    files_->setContents(contents_, iconData_.has_value());
    edited();
}

void MCPBExportView::walk()
{
    walkedType_ = manifest_.serverType;
    reading_ = true;
    ++walks_;
    files_->setReading();
    walkWatcher_->setFuture(
        runInBackground<MCPBFolderRead>([folder = folder_, type = walkedType_] { return readFolder(folder, type); }));
}

void MCPBExportView::recheck()
{
    issues_ = manifest_.validate(folder_, iconData_, contents_);
    files_->setIssues(issues_);
    showStatus();
}

std::size_t MCPBExportView::errorCount() const
{
    return static_cast<std::size_t>(std::count_if(issues_.begin(), issues_.end(),
        [](const MCPBIssue& issue) { return issue.level == MCPBIssue::Level::error; }));
}

void MCPBExportView::showStatus()
{
    const std::size_t errors = errorCount();
    status_->setText(MCPBFormRules::statusText(errors));
    const ThemeColor colour = errors == 0 ? methodColor("GET") : methodColor("DELETE");
    setSymbol(status_, errors == 0 ? "checkmark.seal" : "exclamationmark.triangle", colour);
    tintText(status_, colour);
    // Nothing to pack until the folder has been read.
    export_->setEnabled(errors == 0 && !working_ && !reading_);
    export_->setText(working_ ? QStringLiteral("Exporting\u2026") : QStringLiteral("Export\u2026"));
    const MCPBFormRules::CloseButtonFace face = MCPBFormRules::closeButtonFace(working_, !result_->isHidden());
    cancel_->setText(face.title);
    cancel_->setToolTip(face.help);
    // A new title drops the button's shortcut for the title's own mnemonic: Escape stays this
    // button's, so it does what the button says.
    cancel_->setShortcut(QKeySequence(Qt::Key_Escape));
}

void MCPBExportView::selectTab(Tab tab)
{
    tabs_->setCurrentIndex(static_cast<int>(tab));
}

MCPBExportView::Tab MCPBExportView::tab() const
{
    return static_cast<Tab>(tabs_->currentIndex());
}

void MCPBExportView::exportBundle()
{
    if (working_ || errorCount() > 0 || reading_)
        return;
    SavePanelOptions options;
    options.message = "Save the bundle. Nothing in the server folder changes.";
    options.suggestedName = MCPBFormRules::proposedFileName(manifest_);
    options.defaultExtension = "mcpb";
    const auto destination = dialogs_->chooseSaveFile(options);
    if (!destination)
        return;
    working_ = true;
    failure_->setVisible(false);
    progress_->setRange(0, 0);  // until the pack knows how many files it writes
    progress_->setVisible(true);
    showStatus();
    pendingDestination_ = *destination;
    packStop_ = std::stop_source();
    packWatcher_->setFuture(runReportingProgress<MCPBPackResult>(
        [manifest = manifest_, folder = folder_, icon = iconData_, to = *destination, stop = packStop_.get_token()](
            QPromise<MCPBPackResult>& promise) {
            MCPBPackHooks hooks;
            hooks.stop = stop;
            hooks.progress = [&promise](const MCPBPackProgress& progress) {
                if (progress.written == 0)
                    promise.setProgressRange(0, static_cast<int>(progress.total));
                promise.setProgressValue(static_cast<int>(progress.written));
            };
            return MCPBPacker::pack(manifest, folder, icon, to, hooks);
        }));
}

void MCPBExportView::stopExport()
{
    packStop_.request_stop();
}

void MCPBExportView::finishExport()
{
    // One export, one report, however often the watcher says "finished".
    if (!working_)
        return;
    working_ = false;
    progress_->setVisible(false);
    try {
        const MCPBPackResult packed = packWatcher_->result();
        destination_ = pendingDestination_;
        resultText_->setText(QStringLiteral("Exported \u201c") + QString::fromStdString(destination_->filename().string())
            + QStringLiteral("\u201d: ") + QString::number(packed.files) + QStringLiteral(" files, ")
            + byteCountText(packed.bytes)
            + QStringLiteral(". Double-click it to install in Claude, or drag it onto Claude\u2019s Settings \u203a "
                             "Extensions."));
        result_->setVisible(true);
        desktop_->announce(resultText_->text().toStdString());
    } catch (const MCPBPackCancelled&) {
        // Stopped as asked: the destination is as it was, and there is nothing to report.
    } catch (const std::exception& error) {
        failure_->setText(QStringLiteral("Couldn\u2019t export: ") + QString::fromUtf8(error.what()));
        failure_->setVisible(true);
        desktop_->announce(failure_->text().toStdString());
    }
    showStatus();
    emit exportFinished();
}

}  // namespace vellumbry::app
