// Reads any bytes as a path (the first line) and a .mcpbignore file (the rest), and the whole as a
// .pem file. Matching must end quickly whatever the patterns, and "*" and "!*" put last must
// decide for every path, as gitignore's last-match rule says.

#include "base/UTF8.h"
#include "bundle/FolderContents.h"
#include "bundle/MCPBIgnoreRules.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using vellumbry::MCPBIgnoreRules;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)vellumbry::MCPBPacker::keyFileReason(bytes);

    const std::size_t newline = bytes.find('\n');
    const std::string_view path = bytes.substr(0, newline);
    if (newline == std::string_view::npos || path.empty() || !vellumbry::isValidUTF8(bytes))
        return 0;
    std::vector<std::string> lines;
    for (std::string_view rest = bytes.substr(newline + 1); !rest.empty();) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        if (!line.empty() && !line.starts_with('#'))
            lines.emplace_back(line);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    for (const bool isDirectory : { false, true }) {
        (void)MCPBIgnoreRules(lines).isIgnored(path, isDirectory);
        std::vector<std::string> everything = lines;
        everything.emplace_back("*");
        if (!MCPBIgnoreRules(everything).isIgnored(path, isDirectory))
            std::abort();
        everything.emplace_back("!*");
        if (MCPBIgnoreRules(everything).isIgnored(path, isDirectory))
            std::abort();
    }
    return 0;
}
