/*
 * Turns a launcher label into a number broadcast on the D-Bus session bus, while the text itself
 * stays stored for the class's getter.
 */
#include "LauncherBadge.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace vellumbry::app {

DesktopLauncherBadge::DesktopLauncherBadge(QString desktopID)
    : desktopID_(std::move(desktopID))
{
}

void DesktopLauncherBadge::setLabel(std::optional<QString> label)
{
    label_ = std::move(label);
    bool isCount = false;
    // No label and a non-numeric one both send count 0 and hidden: "7" gives 7 and true, "new"
    // gives 0 and false.
    const qint64 count = label_ ? label_->toLongLong(&isCount) : 0;
    QDBusMessage update = QDBusMessage::createSignal(
        QStringLiteral("/"), QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    update << QStringLiteral("application://%1.desktop").arg(desktopID_)
           << QVariantMap { { QStringLiteral("count"), count }, { QStringLiteral("count-visible"), isCount } };
    // Without a session bus there is no launcher to tell either.
    QDBusConnection::sessionBus().send(update);
}

} // namespace vellumbry::app
