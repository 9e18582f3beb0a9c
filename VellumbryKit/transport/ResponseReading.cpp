#include "transport/ResponseReading.h"

#include "base/ASCIIText.h"
#include "transport/HTTPTransfer.h"
#include "transport/URLError.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace vellumbry::ResponseReading {

namespace {

std::string_view trimmed(std::string_view text)
{
    return trimmedASCII(text, " \t\r\n");
}

// A body of announced length that needs no decoding gets its room at once: growing the buffer as
// it arrives would, for a moment, take twice its size.
void reserveBody(HTTPTransfer& transfer)
{
    if (transfer.method == "HEAD")
        return;
    const auto& head = *transfer.head;
    const auto named = [&](std::string_view name) {
        return std::find_if(head.begin(), head.end(), [&](const Header& h) { return headerNameEquals(h.name, name); });
    };
    const auto length = named("Content-Length");
    if (length == head.end() || named("Content-Encoding") != head.end())
        return;
    std::size_t announced = 0;
    const auto& text = length->value;
    if (std::from_chars(text.data(), text.data() + text.size(), announced).ec != std::errc())
        return;
    transfer.data.reserve(
        std::min({ announced, transfer.bodyLimit, transfer.request.maxBodySize.value_or(announced) }));
}

// False when the event handler threw: the transfer then ends and the send throws that.
bool deliverEvents(HTTPTransfer& transfer, std::string_view bytes)
{
    auto events = transfer.parser.feed(bytes);
    for (const SSEEvent& event : events)
        transfer.events.add(event);
    if (!transfer.onEvent)
        return true;
    try {
        for (const auto& event : events)
            transfer.onEvent(event);
    } catch (...) {
        transfer.handlerError = std::current_exception();
        return false;
    }
    return true;
}

} // namespace

// Header lines arrive one at a time; a status line starts a new block (after 1xx responses and
// between an authentication challenge and its answer).
std::size_t onHeader(char* buffer, std::size_t size, std::size_t count, void* pointer)
{
    auto& transfer = *static_cast<HTTPTransfer*>(pointer);
    const std::string_view line(buffer, size * count);
    transfer.lastActivity = *transfer.roundStart;
    if (line.starts_with("HTTP/")) {
        transfer.sawStatusLine = true;
        transfer.blockHeaders.clear();
        transfer.blockHeaders.reserve(16);
        return line.size();
    }
    const auto text = trimmed(line);
    if (text.empty()) {
        long status = 0;
        curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 200) {
            transfer.head = std::move(transfer.blockHeaders);
            transfer.blockHeaders.clear();
            transfer.data.clear();
            const auto& head = *transfer.head;
            const auto type = std::find_if(
                head.begin(), head.end(), [](const Header& h) { return headerNameEquals(h.name, "Content-Type"); });
            transfer.eventStream = type != head.end() && startsWithASCIICaseless(type->value, "text/event-stream");
            if (transfer.eventStream)
                transfer.parser = SSEParser();
            reserveBody(transfer);
        }
        return line.size();
    }
    if ((line.front() == ' ' || line.front() == '\t') && !transfer.blockHeaders.empty()) {
        transfer.blockHeaders.back().value += " " + std::string(text);
        return line.size();
    }
    const auto colon = text.find(':');
    if (colon == std::string_view::npos)
        return line.size();
    transfer.blockHeaders.push_back(
        { std::string(trimmed(text.substr(0, colon))), std::string(trimmed(text.substr(colon + 1))) });
    if (headerNameEquals(transfer.blockHeaders.back().name, "Set-Cookie"))
        transfer.receivedCookies = true;
    return line.size();
}

// libcurl hands over the body as decoded, so the limit holds for what it inflated.
std::size_t onData(char* buffer, std::size_t size, std::size_t count, void* pointer)
{
    auto& transfer = *static_cast<HTTPTransfer*>(pointer);
    const std::string_view chunk(buffer, size * count);
    transfer.lastActivity = *transfer.roundStart;
    // A reader's own cap on the request (a feed, say) takes nothing past it.
    if (const auto cap = transfer.request.maxBodySize;
        cap && chunk.size() > *cap - std::min(*cap, transfer.data.size())) {
        transfer.handlerError
            = std::make_exception_ptr(URLError(URLError::Code::dataLengthExceedsMaximum, transfer.url));
        return CURL_WRITEFUNC_ERROR;
    }
    const std::size_t room = transfer.bodyLimit - std::min(transfer.bodyLimit, transfer.data.size());
    const std::string_view kept = chunk.substr(0, room);
    transfer.data.append(kept);
    if (transfer.eventStream && !deliverEvents(transfer, kept))
        return CURL_WRITEFUNC_ERROR;
    if (kept.size() < chunk.size()) {
        // Ends the transfer with a write error; the send then throws ResponseTooLargeError.
        transfer.bodyTooLarge = true;
        return CURL_WRITEFUNC_ERROR;
    }
    if (transfer.onProgress)
        transfer.onProgress(transfer.data.size());
    return chunk.size();
}

void finishReading(HTTPTransfer& transfer)
{
    if (!transfer.eventStream)
        return;
    for (SSEEvent& event : transfer.parser.finish())
        transfer.events.add(std::move(event));
}

} // namespace vellumbry::ResponseReading
