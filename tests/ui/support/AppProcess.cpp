/*
 * Runs the app as a child process in temporary folders and drives it from outside through X
 * windows and key presses. Settings are written before start(), which launches the process and
 * stores the main window's id in window_; waitForTitle() and key() then work on that id. Searches
 * for other windows go by the child's process id and come back empty once it has ended. Results
 * are read from the files the app leaves, its exit code and its error output.
 */
#include "support/AppProcess.h"

#include "support/WaitFor.h"
#include "support/XWindows.h"
#include "support/XdoTool.h"

#include "base/AtomicFile.h"
#include "storage/CollectionFiles.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <csignal>

namespace vellumbry::app::testing {

namespace {

QString qt(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

} // namespace

AppProcess::AppProcess()
{
    // The folders must exist before the permissions of the runtime folder can be set.
    for (const auto& folder : { configFolder(), dataFolder(), cacheFolder(), runtimeFolder(), scratch() })
        std::filesystem::create_directories(folder);
    // The XDG base directory specification wants the runtime folder open to its owner alone (mode
    // 0700), so the mode left by the umask is replaced, not added to.
    std::filesystem::permissions(
        runtimeFolder(), std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    process_.setProcessEnvironment(environment());
}

AppProcess::~AppProcess()
{
    // SIGTERM comes first so the app can end in its own way; a process still there after 10
    // seconds is killed. This body runs before the members are destroyed, so the process is dealt
    // with while home_ still exists.
    if (running())
        stop(SIGTERM, std::chrono::seconds(10));
    if (running()) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

// Built in layers, later ones winning: the test process's own environment, then the temporary
// folders and the platform, then the variables from setEnvironment(), which can therefore override
// even the folders.
QProcessEnvironment AppProcess::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), qt(configFolder()));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), qt(dataFolder()));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), qt(cacheFolder()));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), qt(runtimeFolder()));
    // The window is shown on the test's display, whatever the test process itself was told.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    for (const QString& name : extra_.keys())
        environment.insert(name, extra_.value(name));
    return environment;
}

void AppProcess::writeSettings(QJsonObject settings, const std::vector<std::filesystem::path>& remember)
{
    // Bookmarks already in the settings are kept and the remembered folders follow them: one there
    // and two in `remember` give three. With none at all the key is not added.
    QJsonArray bookmarks = settings.value(QStringLiteral("collectionBookmarks")).toArray();
    for (const auto& folder : remember)
        bookmarks.append(QJsonObject { { QStringLiteral("bookmark"), qt(folder) } });
    if (!bookmarks.isEmpty())
        settings.insert(QStringLiteral("collectionBookmarks"), bookmarks);
    // The app has not run yet on a first call, so its folder under the config folder may be
    // missing.
    std::filesystem::create_directories(settingsFile().parent_path());
    writeFileAtomically(settingsFile(), QJsonDocument(settings).toJson().toStdString());
}

// Replaces the whole settings file, so settings written earlier are lost; call writeSettings()
// afterwards for others, remembering the same folder again.
void AppProcess::writeCollectionOf(const APIRequest& request)
{
    const auto api = scratch() / "API";
    std::filesystem::create_directories(api);
    CollectionFiles::saveCollectionFile(APICollection("API"), api);
    CollectionFiles::saveRequest(request, api);
    writeSettings({}, { api });
}

std::string AppProcess::settingsText() const
{
    // A file that cannot be read gives the same empty text as an empty file.
    return readTextFile(settingsFile()).value_or("");
}

std::string AppProcess::historyText() const
{
    return readTextFile(historyFile()).value_or("");
}

bool AppProcess::start(const QStringList& arguments, std::chrono::milliseconds limit)
{
    // Set again here because setEnvironment() may have added variables since the constructor ran.
    process_.setProcessEnvironment(environment());
    process_.start(program_.empty() ? QStringLiteral(VELLUMBRY_APP_BINARY) : qt(program_), arguments);
    // The limit counts once for the launch and again for the window, so a call can take up to
    // about twice as long.
    if (!process_.waitForStarted(static_cast<int>(limit.count())))
        return false;
    // Forgets the window of an earlier run, so the check at the end cannot pass on an old id.
    window_.clear();
    const bool shown = waitFor(
        [&] {
            // An app that has ended will show no window, so the wait finishes at once; the
            // running() check after it turns this into false.
            if (!running())
                return true;
            // The main window is the app's first window with a title: "Vellumbry", or
            // "<request> — <collection>" once it shows a request, which on a busy machine may be
            // before the first look (xdotool reads the title without the app's name that the
            // platform adds to it on screen).
            const auto found = windowsNamed(QStringLiteral("."));
            if (found.empty())
                return false;
            window_ = found.front();
            return true;
        },
        limit);
    return shown && running() && !window_.empty();
}

bool AppProcess::waitForTitle(const QString& prefix, std::chrono::milliseconds limit) const
{
    return waitFor(
        [&] {
            // The title is read anew at each look, and an app that has ended never counts as a
            // match.
            return running()
                && XdoTool::run({ QStringLiteral("getwindowname"), QString::fromStdString(window_) })
                       .startsWith(prefix);
        },
        limit);
}

std::string AppProcess::waitForWindow(const QString& pattern, std::chrono::milliseconds limit) const
{
    std::vector<std::string> found;
    waitFor(
        [&] {
            // Each look replaces the list, so the result comes from the last search alone.
            found = windowsNamed(pattern);
            return !found.empty();
        },
        limit);
    return found.empty() ? std::string() : found.back();
}

bool AppProcess::answerPanel(
    const QString& pattern, const std::filesystem::path& path, std::chrono::milliseconds limit) const
{
    const std::string panel = waitForWindow(pattern, limit);
    // Keys typed before the panel has drawn its name field are lost on a busy machine.
    if (panel.empty() || !XWindows::still(panel, limit))
        return false;
    XWindows::focus(panel);
    // Selects what the name field already holds, so the typed path replaces it instead of joining
    // it.
    XdoTool::key({ QStringLiteral("ctrl+a") });
    XWindows::typeInto(panel, QString::fromStdString(path.string()), limit);
    // The panel counts as open while any window of the app still matches the pattern, so the
    // pattern should fit this panel only.
    return XWindows::returnUntilClosed(
        panel, [&] { return !windowsNamed(pattern).empty(); }, limit);
}

std::vector<std::string> AppProcess::windowsNamed(const QString& pattern) const
{
    if (!running())
        return {};
    // --all: xdotool's conditions are otherwise joined by "or".
    return XWindows::search({ QStringLiteral("--all"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
        QString::number(process_.processId()), QStringLiteral("--name"), pattern });
}

std::vector<std::string> AppProcess::windows() const
{
    if (!running())
        return {};
    return XWindows::search(
        { QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(process_.processId()) });
}

void AppProcess::key(const QStringList& keys) const
{
    // The keys go to whichever window has the focus, so the main window must get it first.
    XWindows::focus(window_);
    XdoTool::key(keys);
}

std::optional<int> AppProcess::runAnother(const QStringList& arguments, std::chrono::milliseconds limit)
{
    QProcess another;
    another.setProcessEnvironment(environment());
    another.start(QStringLiteral(VELLUMBRY_APP_BINARY), arguments);
    // A program that could not be started also ends up here, and gives none just as one that ran
    // too long does.
    if (!another.waitForFinished(static_cast<int>(limit.count()))) {
        another.kill();
        // Waits for the killed process to be gone before the QProcess is destroyed.
        another.waitForFinished();
        return std::nullopt;
    }
    if (another.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return another.exitCode();
}

std::optional<int> AppProcess::stop(int signal, std::chrono::milliseconds limit)
{
    // Without a process the id is 0, and kill() with 0 would signal the test's own process group.
    if (!running())
        return std::nullopt;
    ::kill(static_cast<pid_t>(process_.processId()), signal);
    // A process that outlasts the limit is left running, and one that died from the signal itself
    // has no normal exit; both give none.
    if (!process_.waitForFinished(static_cast<int>(limit.count())) || process_.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return process_.exitCode();
}

std::optional<int> AppProcess::exitCode() const
{
    if (running() || process_.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return process_.exitCode();
}

QString AppProcess::errorOutput()
{
    // Reading empties the process's buffer, so the text is gathered in errors_ and each call
    // returns everything so far.
    errors_ += QString::fromLocal8Bit(process_.readAllStandardError());
    return errors_;
}

} // namespace vellumbry::app::testing
