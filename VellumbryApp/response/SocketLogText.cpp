#include "response/SocketLogText.h"

#include "widgets/Colors.h"

namespace vellumbry::app {

QString socketStatusText(SocketSession::Status status)
{
    switch (status) {
    case SocketSession::Status::idle:
        return QStringLiteral("Not connected");
    case SocketSession::Status::connecting:
        return QStringLiteral("Connecting\u2026");
    case SocketSession::Status::open:
        return QStringLiteral("Connected");
    case SocketSession::Status::closed:
        return QStringLiteral("Closed");
    }
    return {};
}

ThemeColor socketStatusColor(SocketSession::Status status)
{
    switch (status) {
    case SocketSession::Status::connecting:
        return ThemeColor::adaptive({ 1.0F, 0.8F, 0.0F }, { 1.0F, 0.839F, 0.039F });
    case SocketSession::Status::open:
        return SystemColor::green;
    case SocketSession::Status::idle:
    case SocketSession::Status::closed:
        break;
    }
    return ThemeColor::secondaryText();
}

SocketLogBody socketLogBody(const SocketSession& session)
{
    if (!session.events().empty())
        return SocketLogBody::log;
    if (session.error())
        return SocketLogBody::error;
    return SocketLogBody::empty;
}

} // namespace vellumbry::app
