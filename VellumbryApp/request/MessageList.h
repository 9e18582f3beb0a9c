#pragma once

#include "model/WSMessage.h"

#include <QString>

#include <optional>
#include <vector>

namespace vellumbry::app {

// The WebSocket messages editor's list operations. The current message is the one the user
// picked, else the one flagged to show first, else the first; picking changes no flag.
namespace MessageList {

std::optional<std::size_t> currentIndex(const std::vector<WSMessage>& messages, const std::optional<UUID>& chosen);

// Appends "Message <n + 1>" (n: the messages before it), flagged only when it is the first.
// Gives the new message's id, which becomes the chosen one.
UUID add(std::vector<WSMessage>& messages);
// Removes the message at `index`; when no flag is left, the message now at its place (or the
// new last one) gets it. Gives the id to choose next, none when the list is empty.
std::optional<UUID> remove(std::vector<WSMessage>& messages, std::size_t index);

// The picker's entry of a message: its title, or "Message" when it has none.
QString pickerTitle(const WSMessage& message);
// The kind picker's entries: TEXT, JSON, XML, BINARY.
QString kindTitle(WSMessage::Kind kind);

} // namespace MessageList

} // namespace vellumbry::app
