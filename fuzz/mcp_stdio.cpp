// The local-program channel's reading of standard output and error: lines cut anywhere, JSON
// messages, server requests, answers for a waiting table, over-long lines and the stderr cap.
#include "mcp/MCPStdioChannel.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vellumbry;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::size_t entries = 0;
    const auto channel = std::make_shared<MCPStdioChannel>(
        ChildProcess::Launch {}, [&entries](const MCPLogEntry&) { ++entries; });
    channel->lineLimit = 256;
    const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    channel->readOutput(bytes.substr(0, cut));
    channel->readOutput(bytes.substr(cut));
    channel->readErrors(bytes);
    return 0;
}
