#pragma once

#include "widgets/ViewRegistry.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>

class QSplitter;

namespace vellumbry::app {

class DetailView;
class MainMenus;
class MainToolbar;
class ModalPresenter;
class NoticeBanner;
class WindowFrameKeeper;
class WindowFrames;

// The main window: the sidebar beside the detail area under the toolbar, the menus, the notice
// over the bottom edge, and whatever the model asks it to present. It saves every pending edit
// whenever the selection changes, and takes the links other programs hand the app.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize defaultSize { 1320, 820 };
    static constexpr QSize smallestSize { 980, 560 };
    static constexpr int sidebarMinimum = 220;
    static constexpr int sidebarIdeal = 270;
    static constexpr int sidebarMaximum = 420;

    explicit MainWindow(const ViewContext& context, QWidget* parent = nullptr);
    ~MainWindow() override;

    // A link in the app's own scheme: a folder to open or a request to fill in. Anything that is
    // not a valid link changes nothing and does not bring the window forward.
    void openLink(const QString& url);
    // What another start of the app handed over: its links, or nothing (show the window).
    void takeArguments(const QStringList& arguments);
    // Shows the window for the first time where it was left at the last launch, or at its
    // default size as far as the screen has room.
    void showWhereLeft();
    // Writes where the main window and the settings window stand, for the next launch; at quit.
    void keepFrames();
    // Shows the window in front.
    void present();
    // The settings window: a window of its own that Escape and Ctrl+W close.
    void showSettings();

    MainMenus& menus() const { return *menus_; }
    MainToolbar& toolbar() const { return *toolbar_; }
    DetailView& detail() const { return *detail_; }
    ModalPresenter& presenter() const { return *presenter_; }
    NoticeBanner& notice() const { return *notice_; }
    QWidget* sidebar() const { return sidebar_; }
    QWidget* settingsWindow() const { return settings_; }

signals:
    void quitRequested();
    // Once, when the window is first drawn.
    void firstFrame();

protected:
    bool event(QEvent* event) override;

private:
    void reportFrameProblem(const std::string& problem);

    ViewContext context_;
    QSplitter* split_;
    QWidget* sidebar_;
    DetailView* detail_;
    MainToolbar* toolbar_;
    NoticeBanner* notice_;
    ModalPresenter* presenter_;
    MainMenus* menus_;
    QPointer<QWidget> settings_;
    std::unique_ptr<WindowFrames> frames_;
    WindowFrameKeeper* frameKeeper_;
    QPointer<WindowFrameKeeper> settingsKeeper_;
    bool drawn_ = false;
};

// The user's home folder: their entry in the user database, else the process's home.
std::string userHomeFolder();

} // namespace vellumbry::app
