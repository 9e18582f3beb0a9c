/*
 * Builds, hashes and serialises the entries of a WebSocket log, and passes them from the threads
 * that produce them to those that read them. toTree() and fromTree() mirror each other through the
 * names in kindText(), so a changed name no longer reads what was stored before. The stream is a
 * queue under one mutex: yield() and finish() change it and wake the readers waiting in next().
 */
#include "transport/WSEvent.h"

#include "model/DecodeError.h"
#include "transport/TextCoding.h"

#include <algorithm>
#include <array>
#include <functional>

namespace vellumbry {

namespace {

// fromTree() searches this list, so a Kind added to the enum must be added here too, or its text
// is rejected as unknown.
constexpr std::array<WSEvent::Kind, 5> allKinds { WSEvent::Kind::connected, WSEvent::Kind::sent,
    WSEvent::Kind::received, WSEvent::Kind::closed, WSEvent::Kind::error };

}  // namespace

WSEvent::WSEvent(Kind kind, std::string text, bool isBinary)
    : kind(kind)
    , text(std::move(text))
    , isBinary(isBinary)
{
}

// Mixes the same five fields that operator== compares, so equal events hash alike.
std::size_t WSEvent::hash() const
{
    std::size_t seed = id.hash();
    seed = seed * 31 + static_cast<std::size_t>(kind);
    seed = seed * 31 + std::hash<std::string> {}(text);
    seed = seed * 31 + (isBinary ? 1 : 0);
    return seed * 31 + std::hash<long long> {}(static_cast<long long>(date.time_since_epoch().count()));
}

const char* WSEvent::kindText(Kind kind)
{
    switch (kind) {
    case Kind::connected:
        return "connected";
    case Kind::sent:
        return "sent";
    case Kind::received:
        return "received";
    case Kind::closed:
        return "closed";
    case Kind::error:
        return "error";
    }
    return "error";
}

Tree WSEvent::toTree() const
{
    return Tree::object({
        { "id", Tree::string(id.text()) },
        { "kind", Tree::string(kindText(kind)) },
        { "text", Tree::string(text) },
        { "isBinary", Tree::boolean(isBinary) },
        { "date", Tree::number(Tree::numberText(textcoding::secondsSinceReferenceDate(date))) },
    });
}

WSEvent WSEvent::fromTree(const Tree& tree)
{
    using namespace textcoding;
    WSEvent event;
    const auto id = UUID::parse(stringValue(member(tree, "id"), "id"));
    if (!id)
        throw DecodeError("The key “id” must hold a UUID.");
    event.id = *id;
    const auto kind = stringValue(member(tree, "kind"), "kind");
    const auto found = std::find_if(
        allKinds.begin(), allKinds.end(), [&](Kind candidate) { return kind == kindText(candidate); });
    if (found == allKinds.end())
        throw DecodeError("The key “kind” holds an unknown kind “" + kind + "”.");
    event.kind = *found;
    event.text = stringValue(member(tree, "text"), "text");
    event.isBinary = boolValue(member(tree, "isBinary"), "isBinary");
    event.date = fromSecondsSinceReferenceDate(numberValue(member(tree, "date"), "date"));
    return event;
}

std::optional<WSEvent> WSEventStream::next(std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex_);
    const auto ready = [&] { return !events_.empty() || ended_; };
    // wait_for() adds the limit to the current time, which would overflow for max(), so that value
    // takes the plain wait.
    if (limit == std::chrono::milliseconds::max())
        changed_.wait(lock, ready);
    else if (!changed_.wait_for(lock, limit, ready))
        return std::nullopt;
    // Queued events still go out after the end; an empty queue here means the stream has ended.
    if (events_.empty())
        return std::nullopt;
    auto event = std::move(events_.front());
    events_.pop_front();
    return event;
}

bool WSEventStream::ended() const
{
    const std::lock_guard lock(mutex_);
    return ended_;
}

void WSEventStream::yield(WSEvent event)
{
    {
        const std::lock_guard lock(mutex_);
        if (ended_)
            return;
        events_.push_back(std::move(event));
    }
    changed_.notify_all();
}

void WSEventStream::finish()
{
    {
        const std::lock_guard lock(mutex_);
        ended_ = true;
    }
    // Wakes all readers, since the end concerns each of them.
    changed_.notify_all();
}

}  // namespace vellumbry
