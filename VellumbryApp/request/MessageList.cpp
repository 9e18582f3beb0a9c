/*
 * Finds, adds and removes messages in a plain vector that the caller owns. A choice is held as an
 * id and turned into an index only when needed, so it still points to the same message after
 * others are removed.
 */
#include "request/MessageList.h"

#include "widgets/PlainText.h"

#include <algorithm>

namespace vellumbry::app {

namespace MessageList {

std::optional<std::size_t> currentIndex(const std::vector<WSMessage>& messages, const std::optional<UUID>& chosen)
{
    std::optional<UUID> wanted = chosen;
    if (!wanted) {
        const auto flagged
            = std::find_if(messages.begin(), messages.end(), [](const WSMessage& message) { return message.selected; });
        if (flagged != messages.end())
            wanted = flagged->id;
        else if (!messages.empty())
            wanted = messages.front().id;
    }
    if (!wanted)
        return std::nullopt;
    const auto found = std::find_if(
        messages.begin(), messages.end(), [&](const WSMessage& message) { return message.id == *wanted; });
    // A chosen id that is not in the list gives no index instead of falling back to the flagged
    // message, which lets MessagesEditor::addMessage notice that nothing was added.
    if (found == messages.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - messages.begin());
}

UUID add(std::vector<WSMessage>& messages)
{
    const std::size_t count = messages.size();
    WSMessage message("Message " + std::to_string(count + 1), WSMessage::Kind::text, "", count == 0);
    // Read before the move below, after which message no longer holds reliable contents.
    const UUID id = message.id;
    messages.push_back(std::move(message));
    return id;
}

std::optional<UUID> remove(std::vector<WSMessage>& messages, std::size_t index)
{
    if (index >= messages.size())
        return std::nullopt;
    messages.erase(messages.begin() + static_cast<std::ptrdiff_t>(index));
    if (messages.empty())
        return std::nullopt;
    // Removing index 2 of three leaves two, so next is min(2, 1) = 1; removing index 0 gives 0,
    // the message that moved up.
    const std::size_t next = std::min(index, messages.size() - 1);
    if (std::none_of(messages.begin(), messages.end(), [](const WSMessage& message) { return message.selected; }))
        messages[next].selected = true;
    return messages[next].id;
}

QString pickerTitle(const WSMessage& message)
{
    if (message.title.empty())
        return QStringLiteral("Message");
    return qString(message.title);
}

QString kindTitle(WSMessage::Kind kind)
{
    return qString(rawValue(kind)).toUpper();
}

} // namespace MessageList

} // namespace vellumbry::app
