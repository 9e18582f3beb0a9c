#pragma once

#include "SocketSession.h"

#include "widgets/ThemeColor.h"

#include <QString>

namespace vellumbry::app {

// "Not connected", "Connecting…", "Connected", "Closed".
QString socketStatusText(SocketSession::Status status);
// The dot beside it: yellow while connecting, green while open, dimmed otherwise.
ThemeColor socketStatusColor(SocketSession::Status status);

// What the log shows under its status bar: the log as soon as there is an event, else the error
// when there is one, else the prompt to connect. The status bar follows the status alone.
enum class SocketLogBody { log, error, empty };
SocketLogBody socketLogBody(const SocketSession& session);

// What a screen reader is told of the session's events: "Connected to ws://…", the messages
// received (one by its text, several as "3 messages received", gathered by the caller), and how
// it closed ("Closed (1000)"). What the user sent is not news to them, and an error is told as
// the session's error.
QString connectedSentence(const WSEvent& connected, const std::string& url);
QString receivedSentence(int count, const std::string& lastText);

} // namespace vellumbry::app
