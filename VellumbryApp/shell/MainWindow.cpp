/*
 * Assembles the main window and links its parts: the sidebar and detail area in a splitter, the
 * toolbar, menus, notice and modal presenter, which share one model through the context. The menus
 * reach back into the window through a set of callbacks. Links from outside are parsed in
 * openLink() and handed to the model on a later turn of the event loop. Window positions go
 * through one WindowFrames object that the main and the settings window's keepers share, so it has
 * to be made before them and outlive both.
 */
#include "MainWindow.h"

#include "DetailView.h"
#include "MainMenus.h"
#include "MainToolbar.h"
#include "ModalPresenter.h"
#include "NoticeBanner.h"
#include "WindowFrameKeeper.h"

#include "AppModel.h"
#include "WindowFrames.h"
#include "widgets/ScreenFittingArea.h"

#include "curl/VellumbryLink.h"

#include <QDir>
#include <QEvent>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace vellumbry::app {

// Asks the user database first, so a changed HOME variable does not alter the answer. The entry's
// strings point into the local buffer, which is why the path is returned as a copy. A failed
// lookup, a missing entry or an empty path falls back to Qt's home path.
std::string userHomeFolder()
{
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir
        && *found->pw_dir)
        return found->pw_dir;
    return QDir::homePath().toStdString();
}

MainWindow::MainWindow(const ViewContext& context, QWidget* parent)
    : QMainWindow(parent)
    , context_(context)
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Vellumbry"));
    resize(defaultSize);
    setMinimumSize(smallestSize);

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("content"));
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    split_ = new QSplitter(Qt::Horizontal, central);
    split_->setObjectName(QStringLiteral("split"));
    // Dragging the divider cannot shrink the sidebar away; it stops at the minimum width, and only
    // the menu command hides it.
    split_->setChildrenCollapsible(false);
    layout->addWidget(split_);

    sidebar_ = context_.views.makeApp(context_.views.sidebar, QStringLiteral("Sidebar"), context_, split_);
    sidebar_->setMinimumWidth(sidebarMinimum);
    sidebar_->setMaximumWidth(sidebarMaximum);
    split_->addWidget(sidebar_);

    auto* detailColumn = new QWidget(split_);
    auto* detailLayout = new QVBoxLayout(detailColumn);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    detail_ = new DetailView(context_, detailColumn);
    detailLayout->addWidget(detail_, 1);
    split_->addWidget(detailColumn);
    // Extra width goes to the detail column when the window grows, while the sidebar keeps its
    // own. At the default size the split is 270 to 1320 - 270 = 1050.
    split_->setStretchFactor(0, 0);
    split_->setStretchFactor(1, 1);
    split_->setSizes({ sidebarIdeal, defaultSize.width() - sidebarIdeal });
    setCentralWidget(central);

    toolbar_ = new MainToolbar(context_.model, this);
    addToolBar(toolbar_);
    // A child of the central widget but added to no layout here, so it takes no room from the
    // content.
    notice_ = new NoticeBanner(context_.model, central);
    presenter_ = new ModalPresenter(context_, this);
    // The callbacks are matched to the fields of AppCommands by position, so their order must
    // follow that struct. They use the sidebar and the detail view, which is why both are built
    // before the menus.
    menus_ = new MainMenus(context_,
        { [this] { showSettings(); },
            [this] {
                sidebar_->setVisible(!sidebar_->isVisible());
                menus_->refresh();
            },
            [this] { return !sidebar_->isHidden(); },
            [this](SidebarMode mode) {
                context_.model.setSidebarMode(mode);
                // isHidden() tells whether the sidebar itself was hidden, even while the window is
                // not on screen, where isVisible() would be false for both.
                if (sidebar_->isHidden()) {
                    sidebar_->show();
                    menus_->refresh();
                }
                sidebar_->setFocus(Qt::ShortcutFocusReason);
            },
            [this] { emit quitRequested(); },
            [this] { return detail_->responseBesideFits(); } },
        *this);
    connect(detail_, &DetailView::responseLayoutChanged, menus_, &MainMenus::refresh);

    // Whatever was typed in one item is saved, secrets moved to the keyring, before the next.
    connect(&context_.model, &AppModel::selectionChanged, this, [this] { context_.model.saveAll(); });

    // Must come before the keeper below and the settings keeper, as both are given a reference to
    // it.
    frames_ = std::make_unique<WindowFrames>(context_.model.settings());
    frameKeeper_ = new WindowFrameKeeper(*this, *frames_, QStringLiteral("main"), defaultSize, smallestSize,
        [this](const std::string& problem) { reportFrameProblem(problem); });
}

void MainWindow::reportFrameProblem(const std::string& problem)
{
    context_.model.showNotice("Couldn\u2019t remember where the window was: " + problem);
}

void MainWindow::showWhereLeft()
{
    frameKeeper_->show();
}

void MainWindow::keepFrames()
{
    // At quit there is no one left to tell: the next launch opens at the first frame.
    frameKeeper_->keep();
    // A settings window that was never opened, or has been closed, is not written here.
    if (settingsKeeper_ && settings_ && settings_->isVisible())
        settingsKeeper_->keep();
}

bool MainWindow::event(QEvent* event)
{
    const bool handled = QMainWindow::event(event);
    // Paint events keep coming, so the flag lets only the first one through to the signal.
    if (event->type() == QEvent::Paint && !drawn_) {
        drawn_ = true;
        // Once the whole first frame, children included, has gone to the screen.
        QTimer::singleShot(0, this, [this] { emit firstFrame(); });
    }
    return handled;
}

// show() alone leaves a minimized window minimized, hence showNormal(). Raising changes the
// stacking order and activating asks for the keyboard, so both are needed.
void MainWindow::present()
{
    show();
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void MainWindow::takeArguments(const QStringList& arguments)
{
    if (arguments.isEmpty()) {
        present();
        return;
    }
    for (const QString& argument : arguments)
        openLink(argument);
}

void MainWindow::openLink(const QString& url)
{
    // Text that does not parse ends here, before present(), so the window stays where it is.
    const auto link = VellumbryLink::parse(url.toStdString(), userHomeFolder());
    if (!link)
        return;
    // Each link on its own turn of the event loop, after whatever delivered it.
    QMetaObject::invokeMethod(
        this,
        [this, link = *link] {
            // Works on its own copy of the link, since the parsed one is gone when this runs.
            // Queued calls to one object keep their order, so several links are handled as they
            // were given.
            present();
            if (const VellumbryLink::Open* open = link.open())
                context_.model.openRequestedFolder(open->path);
            else if (const RequestPrefill* request = link.request())
                context_.model.addPrefilledRequest(*request);
        },
        Qt::QueuedConnection);
}

// The settings window has no parent to delete it. It goes here, in the destructor body, while the
// frames its keeper refers to still exist; members are destroyed only afterwards.
MainWindow::~MainWindow()
{
    delete settings_;
}

// Builds the window on first use and shows the same one again later: closing it only hides it, as
// it is not set to delete itself on close.
void MainWindow::showSettings()
{
    if (!settings_) {
        // A window of its own, not one of the main window's: closing the main window leaves it
        // open, and the app runs on while it is (the last-window rule counts it).
        auto* window = new QWidget(nullptr, Qt::Window);
        window->setObjectName(QStringLiteral("settings"));
        for (const QKeySequence& closing : { QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W) }) {
            auto* shortcut = new QShortcut(closing, window);
            connect(shortcut, &QShortcut::activated, window, &QWidget::close);
        }
        window->setWindowTitle(QStringLiteral("Settings"));
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        // Taller than the screen, it scrolls.
        auto* content = new ScreenFittingArea(
            context_.views.makeApp(context_.views.settings, QStringLiteral("Settings"), context_, window), window);
        layout->addWidget(content);
        settings_ = window;
        // The opening size is what the content wants but at least 560 by 420: a hint of 500 by 600
        // gives 560 by 600.
        settingsKeeper_ = new WindowFrameKeeper(*window, *frames_, QStringLiteral("settings"),
            content->sizeHint().expandedTo(QSize(560, 420)), content->minimumSizeHint(),
            [this](const std::string& problem) { reportFrameProblem(problem); });
        settingsKeeper_->show();
    }
    settings_->show();
    settings_->raise();
    settings_->activateWindow();
}

} // namespace vellumbry::app
