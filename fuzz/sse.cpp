// Feeds arbitrary bytes to the Server-Sent Events parser, cut into chunks at places the input
// chooses, and checks that the cut never changes the events.
#include "transport/SSEParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t step = data[0] % 16 + 1;
    const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);

    vellumbry::SSEParser whole;
    const auto expected = whole.feed(stream);

    vellumbry::SSEParser chunked;
    std::vector<vellumbry::SSEEvent> events;
    for (std::size_t at = 0; at < stream.size(); at += step) {
        auto some = chunked.feed(stream.substr(at, step));
        events.insert(events.end(), some.begin(), some.end());
    }
    if (!chunked.finish().empty() || events != expected)
        std::abort();
    return 0;
}
