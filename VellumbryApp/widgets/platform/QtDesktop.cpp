#include "QtDesktop.h"

#include "widgets/Announcement.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QGuiApplication>

namespace vellumbry::app {

namespace {

QUrl fileURL(const std::filesystem::path& path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path.string()));
}

void openFolderOf(const std::filesystem::path& item)
{
    const std::filesystem::path folder = item.has_parent_path() ? item.parent_path() : item;
    QDesktopServices::openUrl(fileURL(folder));
}

} // namespace

QtDesktop::QtDesktop() = default;

QtDesktop::~QtDesktop() = default;

void QtDesktop::copyText(const std::string& text)
{
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

void QtDesktop::reveal(const std::filesystem::path& item)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolderOf(item);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << QStringList { fileURL(item).toString() } << QString();
    // The reply comes back later on this thread; only when no file manager took the call does
    // the folder open instead.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QGuiApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, item] {
        if (QDBusPendingReply<> reply = *watcher; reply.isError())
            openFolderOf(item);
        watcher->deleteLater();
    });
}

std::optional<QUrl> QtDesktop::webURL(const std::string& text)
{
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return std::nullopt;
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        return std::nullopt;
    return url;
}

bool QtDesktop::openURL(const std::string& url)
{
    // Qt hands the page to xdg-open, or to the browser $BROWSER names; where it finds neither
    // it says so on the terminal alone, and the caller tells the user.
    const auto web = webURL(url);
    return web && QDesktopServices::openUrl(*web);
}

void QtDesktop::announce(const std::string& text)
{
    if (!announcer_)
        announcer_ = std::make_unique<Announcer>();
    announcer_->speak(QString::fromStdString(text));
}

} // namespace vellumbry::app
