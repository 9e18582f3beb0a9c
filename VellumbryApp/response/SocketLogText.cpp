/*
 * Puts a socket session's status and events into words, a dot colour and the choice of what the
 * log area shows. The functions keep no state of their own, so the view can call them again on
 * each change.
 */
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

QString connectedSentence(const WSEvent& connected, const std::string& url)
{
    // "Connected" or "Connected (chat)", the subprotocol the server chose.
    QString sentence = QString::fromStdString(connected.text);
    if (url.empty())
        return sentence;
    const QString to = QStringLiteral(" to ") + QString::fromStdString(url);
    // The address goes before the subprotocol: in "Connected (chat)" the bracket is at 10, so the
    // first 9 units, the address and then " (chat)" are joined. Without a bracket the address goes
    // at the end.
    const qsizetype protocol = sentence.indexOf(QLatin1Char('('));
    return protocol > 0 ? sentence.left(protocol - 1) + to + sentence.mid(protocol - 1) : sentence + to;
}

QString receivedSentence(int count, const std::string& lastText)
{
    if (count > 1)
        return QStringLiteral("%1 messages received").arg(count);
    // A long message is told by its start; the log holds all of it.
    constexpr qsizetype spoken = 200;
    QString text = QString::fromStdString(lastText);
    // When unit 199 is the first half of a surrogate pair, the cut moves back to 199 units, so
    // that no half character is left before the ellipsis.
    if (text.size() > spoken)
        text = text.left(text.at(spoken - 1).isHighSurrogate() ? spoken - 1 : spoken) + QChar(0x2026);
    return QStringLiteral("Received: ") + text;
}

SocketLogBody socketLogBody(const SocketSession& session)
{
    // Events are asked for first, so an error does not hide a log that has rows.
    if (!session.events().empty())
        return SocketLogBody::log;
    if (session.error())
        return SocketLogBody::error;
    return SocketLogBody::empty;
}

} // namespace vellumbry::app
