#pragma once

#include <QKeySequence>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QObject;

namespace tessaline {

class CloseGuard;

// What the Close Window command does.
struct CloseWindowAction {
    std::function<void()> run;

    // Asks the active window to close as its close button would: a window that refuses to close
    // stays open. Without an active window, nothing.
    static CloseWindowAction keyWindow();
    // Goes through the guard, which may veto closing its window.
    static CloseWindowAction guarded(CloseGuard& guard);
};

// The app's Help item: its name for the title, an optional shortcut and what it does.
struct MenuHelp {
    QString appName;
    QKeySequence shortcut; // empty: none
    std::function<void()> action;

    // Opens the page in the default browser.
    static MenuHelp opening(const QUrl& page, const QString& appName);
};

// The language of the menu texts, "en" or "es": the first of the user's preferred languages
// ("es-MX" counts as "es") that is one of them, else "en".
QString menuHelpLanguage(const QStringList& preferredLanguages);
// The same for an app with translations of its own, so that the menus speak the app's language:
// the app's language the user prefers most (its first when the user prefers none of them), if it
// is "en" or "es", else "en". The user's later preferences are not consulted then.
QString menuHelpLanguage(const QStringList& appLanguages, const QStringList& preferredLanguages);
QString closeWindowTitle(const QString& language);
// "<appName> Help" in the language.
QString menuHelpTitle(const QString& appName, const QString& language);

// The standard menu commands of an app: "Close Window" (Ctrl+W) just before the File menu's save
// group, and, when help is given, the Help item followed by the app's own Help items. Without
// help the Help menu is left as it is, and the app's Help items are not added. Main thread.
class Tessaline {
public:
    // Adds the app's own items to the Help menu after the Help item.
    using HelpItems = std::function<void(QMenu&)>;

    Tessaline(CloseWindowAction close, std::optional<MenuHelp> help, HelpItems helpItems = {},
        std::optional<QString> language = std::nullopt);

    // `saveGroup` is the first item of the save group (none: the end of the menu). The items
    // made belong to the menus; their actions run while `context` exists.
    void addTo(QMenu& fileMenu, QAction* saveGroup, QMenu& helpMenu, QObject* context) const;

    const QString& language() const { return language_; }

private:
    CloseWindowAction close_;
    std::optional<MenuHelp> help_;
    HelpItems helpItems_;
    QString language_;
};

} // namespace tessaline
