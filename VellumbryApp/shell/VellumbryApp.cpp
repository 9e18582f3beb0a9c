#include "VellumbryApp.h"

#include "AllViews.h"
#include "CommandLine.h"
#include "DisplayCheck.h"
#include "InstanceChannel.h"
#include "MainWindow.h"
#include "QuitSignals.h"
#include "ShellResources.h"
#include "tray/MenuBarExtra.h"
#include "tray/MenuBarSettings.h"

#include "AppModel.h"
#include "Settings.h"
#include "widgets/Accessibility.h"
#include "widgets/AtSpiState.h"
#include "widgets/Icons.h"
#include "widgets/ReadingOrder.h"
#include "widgets/TextLanguage.h"
#include "widgets/ViewRegistry.h"
#include "widgets/platform/QtPlatform.h"

#include "building/KeyringSecretStore.h"
#include "transport/CertificateVault.h"

#include <QApplication>
#include <QFontDatabase>
#include <QIcon>
#include <QImageReader>
#include <QPointer>
#include <QSessionManager>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace vellumbry::app {

namespace {

// Qt ends a start whose display cannot be opened with an abort and a page of advice; the
// user gets one line and a plain failure instead. Only while the application is made.
void failWithOneLine(QtMsgType type, const QMessageLogContext&, const QString&)
{
    if (type != QtFatalMsg)
        return;
    std::fprintf(stderr, "%s\n", displayFailure);
    std::_Exit(EXIT_FAILURE);
}

// How long the app waits for its window to be drawn before it opens its collections anyway.
constexpr std::chrono::seconds launchPatience { 3 };

std::vector<std::string> commandLine(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

// What the first frame needs and the process reads only once: the image plugins (the toolbar's
// first icon reads an image, and the first read loads every plugin) and the font database
// (fontconfig's configuration). A pool thread loads them while the main thread builds the model
// and the window, which then finds them ready.
void preloadForFirstFrame()
{
    QThreadPool::globalInstance()->start([] {
        (void)QImageReader::supportedImageFormats();
        (void)QFontDatabase::families();
    });
}

// The app's icon: the one it bundles, which is also the one it installs into the icon theme.
const QString bundledAppIcon = QStringLiteral(":/vellumbry/vellumbry.svg");

// The icon theme's own icon of the app, where the desktop's theme has one. Looking for it reads
// the index of every theme on the way, tens of kilobytes, so it waits until the window is drawn.
void takeThemedAppIcon()
{
    const QIcon themed = QIcon::fromTheme(QStringLiteral("vellumbry"));
    if (!themed.isNull())
        QApplication::setWindowIcon(themed);
}

} // namespace

bool quitsWithLastWindow(const Settings& settings, bool trayAvailable)
{
    return !(trayAvailable && showInMenuBar(settings));
}

std::filesystem::path dataFolder()
{
    return std::filesystem::path(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString())
        / "vellumbry";
}

int runVellumbry(int argc, char** argv)
{
    if (const auto answer = answerWithoutWindow(commandLine(argc, argv))) {
        std::fputs(answer->text.c_str(), stdout);
        return answer->exitCode;
    }
    const auto variable = [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    if (const auto problem = missingDisplay(variable, commandLine(argc, argv))) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return EXIT_FAILURE;
    }
    const QtMessageHandler previous = qInstallMessageHandler(failWithOneLine);
    QApplication application(argc, argv);
    const BusTrafficFlush flushedAtTheEnd;
    qInstallMessageHandler(previous);
    chooseFallbackIconTheme();
    // Before any window formats a date or a number.
    useTextLanguage();
    initShellResources();
    // Qt takes interfaces for assistive technology from factories kept for the whole process;
    // the app's own go in here, once, before any window asks for one.
    installAccessibleInterfaces();
    // Tab follows each window as it stands, pages made after start included.
    application.installEventFilter(new ReadingOrderTabs(&application));
    QApplication::setApplicationName(QStringLiteral("vellumbry"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vellumbry"));
    QApplication::setDesktopFileName(QStringLiteral("vellumbry"));
    QApplication::setWindowIcon(QIcon(bundledAppIcon));

    const QStringList arguments = QApplication::arguments().mid(1);
    InstanceChannel channel(
        InstanceChannel::socketPath(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)));
    const InstanceChannel::Start start = channel.start(arguments);
    if (start == InstanceChannel::Start::handedOver)
        return EXIT_SUCCESS;
    preloadForFirstFrame();
    if (start == InstanceChannel::Start::alone)
        std::fprintf(stderr, "Vellumbry runs without taking links from later starts: %s\n",
            channel.error().toLocal8Bit().constData());

    QuitSignals quitSignals;
    QObject::connect(
        &quitSignals, &QuitSignals::quitRequested, &application, &QApplication::quit, Qt::QueuedConnection);

    // The panels belong to the main window, which is made after the model it shows. The window
    // is drawn before the history and the remembered folders are read, however large they are.
    auto mainWindow = std::make_shared<QPointer<QWidget>>();
    auto settings = std::make_shared<Settings>(Settings::standardFile());
    AppModel::Services services { settings, std::make_shared<KeyringSecretStore>(),
        std::make_shared<KeyringCertificateVault>(), makeQtPlatform([mainWindow] { return mainWindow->data(); }),
        dataFolder(), {} };
    services.loadLater = true;
    AppModel model(std::move(services));
    ViewRegistry views;
    registerAllViews(views);
    const ViewContext context { model, views };
    MainWindow window(context);
    *mainWindow = &window;
    QObject::connect(&window, &MainWindow::quitRequested, &application, &QApplication::quit, Qt::QueuedConnection);

    // Links, from this start's arguments and from later starts, wait until the remembered folders
    // are open: a link to one of them selects it rather than asking to open it again.
    bool reopened = false;
    QList<QStringList> waiting { arguments };
    QObject::connect(&channel, &InstanceChannel::received, &window, [&](const QStringList& handed) {
        if (reopened)
            window.takeArguments(handed);
        else
            waiting.append(handed);
    });
    const auto finishLaunching = [&] {
        if (reopened)
            return;
        model.loadRemembered();
        reopened = true;
        for (const QStringList& handed : std::exchange(waiting, {})) {
            for (const QString& argument : handed)
                window.openLink(argument);
        }
        // Before the tray icon is made, which shows the app's icon.
        takeThemedAppIcon();
        for (const ViewRegistry::LaunchHook& hook : views.launchHooks)
            hook(context, &window);
    };
    const bool reportFirstFrame = std::getenv("VELLUMBRY_REPORT_FIRST_FRAME") != nullptr;
    QObject::connect(&window, &MainWindow::firstFrame, &window, [&] {
        if (reportFirstFrame) {
            // For the start-up benchmark: the moment the window is first drawn.
            std::fputs("first frame\n", stderr);
            std::fflush(stderr);
        }
        finishLaunching();
    });
    // A window that starts out of sight (minimised by the desktop) is not drawn: the app opens
    // its collections all the same.
    QTimer::singleShot(launchPatience, &window, finishLaunching);
    window.showWhereLeft();

    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&application, &QApplication::lastWindowClosed, &application, [settings] {
        if (quitsWithLastWindow(*settings, MenuBarExtra::trayAvailable()))
            QApplication::quit();
    });
    // Back in the app after Git or another program worked in the open folders: what changed
    // there is read in, also where the folder watcher could not see it.
    QObject::connect(
        &application, &QGuiApplication::applicationStateChanged, &model, [&model](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                model.checkFolders();
        });
    // Quitting from the menu, the last window, a signal or the end of the session: where the
    // windows stand, every pending edit, then the whole history.
    QObject::connect(&application, &QApplication::aboutToQuit, &model, [&model, &window] {
        window.keepFrames();
        model.prepareToQuit();
    });
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &model,
        [&model, &window](QSessionManager&) {
            window.keepFrames();
            model.prepareToQuit();
        });
    const int status = application.exec();
    endScreenReaderTrafficBeforeExit();
    return status;
}

} // namespace vellumbry::app
