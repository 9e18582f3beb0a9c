#include "widgets/AtSpiState.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariantMap>

namespace vellumbry::app {

namespace {

// The name Qt's bridge gives its connection to the accessibility bus.
constexpr char bridgeConnection[] = "a11y";

} // namespace

void tellExpandedChanged(QObject& element, bool expanded)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&element);
    const QDBusConnection bus(QString::fromLatin1(bridgeConnection));
    if (!accessible || !bus.isConnected())
        return;
    // AT-SPI's Event.Object StateChanged: the state's name, whether it is on now, 0, a value
    // that says nothing more, and no properties.
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/org/a11y/atspi/accessible/") + QString::number(QAccessible::uniqueId(accessible)),
        QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"));
    signal.setArguments({ QStringLiteral("expanded"), expanded ? 1 : 0, 0,
        QVariant::fromValue(QDBusVariant(QVariant(0))), QVariantMap() });
    bus.send(signal);
}

namespace {

// Qt's one D-Bus thread takes the messages of every connection in the order they were sent, so
// the answer to this one comes after all of them went out.
void roundTrip(const QDBusConnection& bus)
{
    if (!bus.isConnected())
        return;
    const QDBusMessage ping = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    bus.call(ping, QDBus::Block, 2000);
}

} // namespace

void endScreenReaderTrafficBeforeExit()
{
    QAccessible::installUpdateHandler([](QAccessibleEvent*) { });
    roundTrip(QDBusConnection(QString::fromLatin1(bridgeConnection)));
}

BusTrafficFlush::~BusTrafficFlush()
{
    roundTrip(QDBusConnection(QString::fromLatin1(bridgeConnection)));
    roundTrip(QDBusConnection::sessionBus());
}

} // namespace vellumbry::app
