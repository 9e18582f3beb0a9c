/*
 * Builds the Close Window and Help items and picks the language of their titles. The language is
 * settled once in the constructor, from the caller or from the system's list, and addTo() uses it
 * for each title it makes. What an item does comes in as a function, which is copied into its
 * connection.
 */
#include "Tessaline.h"

#include "CloseGuard.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QLocale>
#include <QMenu>
#include <QWidget>

#include <algorithm>

namespace tessaline {

CloseWindowAction CloseWindowAction::keyWindow()
{
    return { [] {
        if (QWidget* window = QApplication::activeWindow())
            window->close();
    } };
}

CloseWindowAction CloseWindowAction::guarded(CloseGuard& guard)
{
    // Held weakly, because the menu item can outlive the guard; the command then does nothing.
    return { [guard = QPointer<CloseGuard>(&guard)] {
        if (guard)
            guard->closeFromMenu();
    } };
}

MenuHelp MenuHelp::opening(const QUrl& page, const QString& appName)
{
    return { appName, QKeySequence(), [page] { QDesktopServices::openUrl(page); } };
}

namespace {

// "es-MX", "es_ES" and "es" are all "es".
QString languageCode(const QString& identifier)
{
    // Cut at the hyphen first, then at the underscore: "zh-Hant_TW" gives "zh", and "ES_es" gives
    // "es".
    return identifier.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0).toLower();
}

bool hasMenuTexts(const QString& code)
{
    return code == QLatin1String("en") || code == QLatin1String("es");
}

} // namespace

QString menuHelpLanguage(const QStringList& preferredLanguages)
{
    for (const QString& preferred : preferredLanguages) {
        const QString code = languageCode(preferred);
        if (hasMenuTexts(code))
            return code;
    }
    return QStringLiteral("en");
}

QString menuHelpLanguage(const QStringList& appLanguages, const QStringList& preferredLanguages)
{
    // The fallback when no preference matches. With app languages {"fr", "es"} and preferences
    // {"de", "es-MX"}, this starts as "fr", "de" is not offered, and "es-MX" turns it into "es".
    QString chosen = appLanguages.isEmpty() ? QStringLiteral("en") : languageCode(appLanguages.constFirst());
    for (const QString& preferred : preferredLanguages) {
        const QString code = languageCode(preferred);
        const bool offered = std::any_of(appLanguages.begin(), appLanguages.end(),
            [&](const QString& language) { return languageCode(language) == code; });
        if (offered) {
            chosen = code;
            break;
        }
    }
    // Checked only after the app's language is settled. An app in {"fr", "es"} for a user
    // preferring {"fr-CA", "es"} runs in "fr", so the menus fall back to "en" and not to "es".
    return hasMenuTexts(chosen) ? chosen : QStringLiteral("en");
}

QString closeWindowTitle(const QString& language)
{
    return language == QLatin1String("es") ? QStringLiteral("Cerrar ventana") : QStringLiteral("Close Window");
}

QString menuHelpTitle(const QString& appName, const QString& language)
{
    if (language == QLatin1String("es"))
        return QStringLiteral("Ayuda de %1").arg(appName);
    return QStringLiteral("%1 Help").arg(appName);
}

Tessaline::Tessaline(
    CloseWindowAction close, std::optional<MenuHelp> help, HelpItems helpItems, std::optional<QString> language)
    : close_(std::move(close))
    , help_(std::move(help))
    , helpItems_(std::move(helpItems))
    , language_(language ? *language : menuHelpLanguage(QLocale::system().uiLanguages()))
{
}

void Tessaline::addTo(QMenu& fileMenu, QAction* saveGroup, QMenu& helpMenu, QObject* context) const
{
    auto* closeItem = new QAction(closeWindowTitle(language_), &fileMenu);
    closeItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    // The lambda owns a copy of the function, so the item keeps working after this object is gone.
    // Passing `context` makes Qt drop the connection when that object is destroyed.
    QObject::connect(closeItem, &QAction::triggered, context, [run = close_.run] { run(); });
    // A null `saveGroup` makes insertAction() append.
    fileMenu.insertAction(saveGroup, closeItem);
    if (!help_)
        return;
    auto* helpItem = new QAction(menuHelpTitle(help_->appName, language_), &helpMenu);
    helpItem->setShortcut(help_->shortcut);
    QObject::connect(helpItem, &QAction::triggered, context, [run = help_->action] { run(); });
    helpMenu.addAction(helpItem);
    if (helpItems_)
        helpItems_(helpMenu);
}

} // namespace tessaline
