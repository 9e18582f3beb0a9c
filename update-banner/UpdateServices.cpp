/*
 * Wires the update parts together. The banner exists from construction on, while the HTTP client,
 * the controller with its driver and the Updater are built as one set by make(), the first time
 * the window launches or the user asks for a check. Both entry points go through make(), so they
 * work in either order and share one controller.
 */
#include "UpdateServices.h"

#include "UpdateBannerTexts.h"
#include "updater/Relaunch.h"
#include "updater/StandardUserDriver.h"
#include "updater/UpdateAlert.h"

#include "transport/HTTPClient.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLocale>

namespace vellumbry::app {

namespace {

// Starts this program again, from its new files, once this process has ended.
bool relaunch(const QString& program, const QStringList& arguments, QString& error)
{
    // The program and its arguments go over as bytes in the local 8-bit encoding, and the reason
    // comes back through the same encoding.
    std::vector<std::string> values;
    for (const QString& argument : arguments)
        values.push_back(argument.toLocal8Bit().toStdString());
    std::string reason;
    const bool started = relaunchAfterExit(program.toLocal8Bit().toStdString(), values, reason);
    error = QString::fromLocal8Bit(reason);
    return started;
}

QString desktopID()
{
    const QString name = QGuiApplication::desktopFileName();
    return name.isEmpty() ? QStringLiteral("vellumbry") : name;
}

} // namespace

UpdateServices::UpdateServices(UpdateConfiguration configuration, UpdateBannerApp app)
    : configuration_(std::move(configuration))
    , app_(std::move(app))
    // The bar has screen readers speak the offer as it appears (UpdateBannerView), so nothing
    // else announces it.
    , banner_(std::make_unique<UpdateBanner>(std::make_shared<DesktopLauncherBadge>(desktopID()), nullptr, openHTTPS,
          true, UpdateBannerTexts::languageFor(app_.languages, QLocale::system().uiLanguages())))
{
}

UpdateServices::~UpdateServices() = default;

void UpdateServices::make()
{
    // A later call keeps the first set: the Updater holds a reference to the controller and
    // standard_ points into it, so replacing the controller would leave both dangling.
    if (controller_)
        return;
    const bool trustsTestServer = configuration_.trustsLocalTestServer;
    client_ = std::make_shared<HTTPClient>([trustsTestServer] { return trustsTestServer; });
    SoftwareUpdater::Configuration configuration;
    configuration.feedURL = configuration_.feedURL;
    configuration.currentVersion = configuration_.currentVersion;
    configuration.publicKey = configuration_.publicKey;
    SoftwareUpdater::Services services { client_, UpdateRecords(*app_.settings), openHTTPS,
        std::chrono::system_clock::now, InstallLocation::of(InstallLocation::runningProgram()),
        QCoreApplication::arguments().mid(1), relaunch, [] { QCoreApplication::quit(); } };
    auto standard
        = std::make_unique<StandardUserDriver>(UpdateBanner::appName(), configuration_.currentVersion, openHTTPS);
    // Taken before the move below, which leaves the local pointer null.
    standard_ = standard.get();
    controller_ = std::make_unique<UpdateBannerController>(
        false, std::move(configuration), std::move(services), std::move(standard), *banner_);
    // mainWindow_ is read when an alert is shown, so a check asked for before launched() has a
    // null parent and later ones have the window.
    updater_ = std::make_unique<Updater>(*controller_, client_, [this](const QString& title, const QString& message) {
        showUpdateAlert(mainWindow_, UpdateBanner::appName(), title, message, !message.isEmpty());
    });
}

void UpdateServices::launched(QWidget* mainWindow)
{
    mainWindow_ = mainWindow;
    make();
    // Set before the schedule starts, so that a window opened by a scheduled check already has its
    // parent.
    standard_->setParentWindow(mainWindow);
    controller_->start();
}

void UpdateServices::checkForUpdates()
{
    make();
    updater_->checkForUpdates();
}

void UpdateServices::openHTTPS(const QUrl& url)
{
    if (url.scheme() == QStringLiteral("https"))
        QDesktopServices::openUrl(url);
}

} // namespace vellumbry::app
