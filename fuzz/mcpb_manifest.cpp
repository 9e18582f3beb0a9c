// Reads any bytes as a bundle's manifest.json. Whatever reads must write valid UTF-8 that reads
// back, and writing is stable after one round: the writer's output is its own normal form.

#include "base/UTF8.h"
#include "bundle/MCPBManifest.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using vellumbry::MCPBManifest;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<MCPBManifest> read = MCPBManifest::parse(bytes);
    if (!read)
        return 0;
    const std::string written = read->manifestJSON();
    if (!vellumbry::isValidUTF8(written))
        std::abort();
    const std::optional<MCPBManifest> again = MCPBManifest::parse(written);
    if (!again || !again->unsupportedFields.empty())
        std::abort();
    if (again->manifestJSON() != written)
        std::abort();
    return 0;
}
