/*
 * Cuts an event stream into lines and folds the lines into events. feed gathers bytes in buffer_
 * until a CR or LF, completeLine repairs the finished line, and process files its field or, at a
 * blank line, builds the event. What is unfinished stays in members between calls, so chunk
 * borders don't matter. An event's tree form is read back through the textcoding helpers, which
 * throw on a missing key or a wrong type.
 */
#include "transport/SSEParser.h"

#include "model/DecodeError.h"
#include "base/UTF8.h"
#include "transport/TextCoding.h"

#include <algorithm>
#include <charconv>
#include <functional>

namespace vellumbry {

SSEEvent::SSEEvent(std::string event, std::string data, std::optional<std::string> lastEventID,
    std::optional<std::int64_t> retry, Clock::time_point received)
    : event(std::move(event))
    , data(std::move(data))
    , lastEventID(std::move(lastEventID))
    , retry(retry)
    , received(received)
{
}

std::size_t SSEEvent::hash() const
{
    // Equal events hash alike, since both fields also count in operator==. Events that differ only
    // in lastEventID or retry collide, which a hash may do.
    const std::hash<std::string> text;
    return text(event) * 31 + text(data);
}

Tree SSEEvent::toTree() const
{
    return Tree::objectCompacting({
        { "event", Tree::string(event) },
        { "data", Tree::string(data) },
        { "lastEventID", lastEventID ? std::optional(Tree::string(*lastEventID)) : std::nullopt },
        { "retry", retry ? std::optional(Tree(*retry)) : std::nullopt },
        { "received", Tree::number(Tree::numberText(textcoding::secondsSinceReferenceDate(received))) },
    });
}

SSEEvent SSEEvent::fromTree(const Tree& tree)
{
    using namespace textcoding;
    SSEEvent decoded;
    decoded.event = stringValue(member(tree, "event"), "event");
    decoded.data = stringValue(member(tree, "data"), "data");
    if (const auto* value = optionalMember(tree, "lastEventID"))
        decoded.lastEventID = stringValue(*value, "lastEventID");
    // Read as an integer, not through a double, so values above 2^53 stay exact.
    if (const auto* value = optionalMember(tree, "retry"))
        decoded.retry = integerValue(*value, "retry");
    decoded.received = fromSecondsSinceReferenceDate(numberValue(member(tree, "received"), "received"));
    return decoded;
}

std::vector<SSEEvent> SSEParser::feed(std::string_view bytes)
{
    std::vector<SSEEvent> events;
    std::size_t i = 0;
    while (i < bytes.size()) {
        // The LF of a CR LF pair must not end a second, empty line, which would close the event
        // early. The flag outlives the call, so the pair may be split between two chunks.
        if (pendingCR_) {
            pendingCR_ = false;
            if (bytes[i] == '\n') {
                ++i;
                continue;
            }
        }
        // Take the run of ordinary bytes in one step; lines are long, line breaks rare.
        const auto end = std::min(bytes.find_first_of("\r\n", i), bytes.size());
        buffer_.append(bytes.substr(i, end - i));
        i = end;
        // No line break is left: the partial line waits in buffer_ for the next chunk.
        if (i == bytes.size())
            break;
        pendingCR_ = bytes[i] == '\r';
        ++i;
        if (auto event = completeLine())
            events.push_back(std::move(*event));
    }
    return events;
}

std::vector<SSEEvent> SSEParser::finish()
{
    buffer_.clear();
    data_.clear();
    hasData_ = false;
    event_.clear();
    return {};
}

std::optional<SSEEvent> SSEParser::completeLine()
{
    // Repair waits for the whole line, so a UTF-8 sequence cut between chunks is joined again
    // first.
    std::string line = repairedUTF8(buffer_);
    buffer_.clear();
    if (!started_) {
        started_ = true;
        static constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
        if (line.starts_with(byteOrderMark))
            line.erase(0, byteOrderMark.size());
    }
    return process(line);
}

namespace {

std::optional<std::int64_t> retryValue(std::string_view value)
{
    // from_chars alone would take "-5" or the front of "3s". A number too large for 64 bits is
    // refused below, and the caller then keeps the retry it had.
    if (value.empty() || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t number = 0;
    const auto [rest, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc {} || rest != value.data() + value.size())
        return std::nullopt;
    return number;
}

}  // namespace

// The "Interpreting an event stream" steps of the HTML standard's Server-sent events section.
std::optional<SSEEvent> SSEParser::process(std::string_view line)
{
    if (line.empty()) {
        std::optional<SSEEvent> made;
        // "data: a", "data: b" and a blank line give "a\nb". A lone "data:" still makes an event
        // with empty data; a block without a data line makes none.
        if (hasData_) {
            std::string joined;
            for (std::size_t k = 0; k < data_.size(); ++k) {
                if (k > 0)
                    joined += '\n';
                joined += data_[k];
            }
            made = SSEEvent(event_.empty() ? "message" : event_, std::move(joined), lastID_, retry_,
                SSEEvent::Clock::now());
        }
        // Cleared even when no event was made, so an event name can't leak into the next block.
        // lastID_ stays: later events carry it until another id comes.
        data_.clear();
        hasData_ = false;
        event_.clear();
        retry_.reset();
        return made;
    }
    if (line.front() == ':')
        return std::nullopt;

    std::string_view field = line;
    std::string_view value;
    if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        field = line.substr(0, colon);
        value = line.substr(colon + 1);
        // Just one space goes: "data:  x" keeps " x".
        if (value.starts_with(' '))
            value.remove_prefix(1);
    }
    if (field == "data") {
        data_.emplace_back(value);
        hasData_ = true;
    } else if (field == "event") {
        event_ = std::string(value);
    } else if (field == "id") {
        // An empty id is stored as an empty string, which differs from never having had one.
        if (value.find('\0') == std::string_view::npos)
            lastID_ = std::string(value);
    } else if (field == "retry") {
        if (const auto number = retryValue(value))
            retry_ = number;
    }
    return std::nullopt;
}

}  // namespace vellumbry
