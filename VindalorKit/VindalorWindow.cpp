/*
 * Builds the app's list window lazily and hands the finished pieces to one another. The
 * constructor only stores the configuration, the loader and the link opener; the first show()
 * creates a parentless widget, a list fed from the stored loader and a view on that list, and
 * later calls reuse them. The guarded pointer window_ ties show() to the destructor, since it
 * turns null if Qt deletes the widget first.
 */
#include "VindalorWindow.h"

#include "VindalorStrings.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

namespace vellumbry::app {

VindalorConfig vindalorAppConfig()
{
    // An empty desktop file name becomes nullopt, so the configuration gets either a real ID or
    // none.
    const QString desktopID = QGuiApplication::desktopFileName();
    return VindalorConfig::make(QStringLiteral("vellumbry"), QStringLiteral("vellumbry"), true,
        desktopID.isEmpty() ? std::nullopt : std::optional<QString>(desktopID), false);
}

VindalorWindow::VindalorWindow(VindalorConfig config, VindalorLoader loader, VindalorListView::OpenURL openURL)
    : config_(std::move(config))
    , loader_(std::move(loader))
    , openURL_(std::move(openURL))
{
}

VindalorWindow::~VindalorWindow()
{
    // Top-level and without a parent: it goes with whoever made it, while the application is there.
    if (window_ && QCoreApplication::instance())
        delete window_.data();
}

void VindalorWindow::show()
{
    // Closing only hides the widget, so window_ stays set and this block is skipped on the next
    // call.
    if (!window_) {
        auto* window = new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        window->setObjectName(QStringLiteral("appList"));
        window->setWindowTitle(VindalorStrings::moreApps());
        window->setFixedSize(width, height);
        // As every other small window of the app: Escape and Ctrl+W close it.
        for (const QKeySequence& closing : { QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W) }) {
            auto* shortcut = new QShortcut(closing, window);
            QObject::connect(shortcut, &QShortcut::activated, window, &QWidget::close);
        }
        // The window is the list's parent and deletes it along with the view.
        auto* list = new VindalorList(config_, loader_, lastLoaded_, true, window);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new VindalorListView(*list, openURL_, window));
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            window->move(screen->availableGeometry().center() - window->rect().center());
        window_ = window;
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

} // namespace vellumbry::app
