#pragma once

#include "support/TempDir.h"

#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vellumbry {
struct APIRequest;
}

namespace vellumbry::app::testing {

// The real app binary in a home of its own: temporary XDG config, data, cache and runtime
// folders, and a settings file the test writes before the start. Started on the test's display,
// driven by real key presses (XdoTool), its results read from the files it writes. Stopped
// (SIGTERM) when the value goes.
class AppProcess {
public:
    AppProcess();
    ~AppProcess();
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    std::filesystem::path configFolder() const { return home_ / "config"; }
    std::filesystem::path dataFolder() const { return home_ / "data"; }
    std::filesystem::path cacheFolder() const { return home_ / "cache"; }
    std::filesystem::path runtimeFolder() const { return home_ / "runtime"; }
    // Scratch space of the test, beside the app's folders.
    std::filesystem::path scratch() const { return home_ / "scratch"; }
    std::filesystem::path settingsFile() const { return configFolder() / "vellumbry" / "settings.json"; }
    std::filesystem::path historyFile() const { return dataFolder() / "vellumbry" / "History" / "history.json"; }

    // Runs this program instead of the build's (the program installed somewhere, say).
    void setProgram(std::filesystem::path program) { program_ = std::move(program); }
    // A variable of the app's environment, on top of its folders'.
    void setEnvironment(const QString& name, const QString& value) { extra_.insert(name, value); }

    // The settings the app starts with; `remember` adds collection folders it reopens.
    void writeSettings(QJsonObject settings, const std::vector<std::filesystem::path>& remember = {});
    // Settings that open a collection "API" of this one request, written in the scratch folder.
    void writeCollectionOf(const APIRequest& request);
    std::string settingsText() const;
    std::string historyText() const;

    // Starts the app and waits until its main window is mapped. False when it ended or showed
    // no window in time (its error output is kept in `errorOutput()`). The window may not be
    // drawn yet: XWindows::drawn waits for that.
    bool start(const QStringList& arguments = {}, std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Waits until the main window's title begins with `prefix`: the request it shows once the
    // remembered collections are open, which is after the window first shows. True when it did.
    bool waitForTitle(const QString& prefix, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
    // Another start of the app with the same folders; its exit code once it ended by itself,
    // none when it was still running after `limit` (it is killed then).
    std::optional<int> runAnother(
        const QStringList& arguments, std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Sends the signal and waits for the end: the exit code, or none when it did not end
    // normally in time.
    std::optional<int> stop(int signal, std::chrono::milliseconds limit = std::chrono::seconds(20));

    qint64 pid() const { return process_.processId(); }
    bool running() const { return process_.state() != QProcess::NotRunning; }
    // The exit code once the app ended by itself; none while it runs or when it crashed.
    std::optional<int> exitCode() const;
    // The X window of the main window.
    const std::string& window() const { return window_; }
    // The app's windows on screen now whose title matches the pattern (a regular expression, as
    // xdotool takes it): its main window, its panels and questions.
    // xdotool matches the title of the X window (WM_NAME), which a menu dropping down lacks.
    std::vector<std::string> windowsNamed(const QString& pattern) const;
    // Waits for a window of the app whose title matches the pattern: the newest, or empty when
    // none came in time.
    std::string waitForWindow(const QString& pattern, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
    // Answers the app's file panel whose title matches the pattern with this path, once the panel
    // holds still: typed into its name field, then Return until the panel is gone. Whether it went.
    bool answerPanel(const QString& pattern, const std::filesystem::path& path, std::chrono::milliseconds limit) const;
    // Every window of the app on screen now, those without a title included (open menus).
    std::vector<std::string> windows() const;
    // Focuses the main window and presses the keys there, one combination per argument.
    void key(const QStringList& keys) const;
    QString errorOutput();

    QProcessEnvironment environment() const;

private:
    vellumbry::testing::TempDir home_;
    std::filesystem::path program_;
    QProcessEnvironment extra_;
    QProcess process_;
    std::string window_;
    QString errors_;
};

} // namespace vellumbry::app::testing
