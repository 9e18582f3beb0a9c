#pragma once

#include "bundle/MCPBManifest.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry {

// One problem of the export form, tied to a manifest.json key ("name", "entry_point",
// "user_config", …). Problems are values for the form to show, never errors.
struct MCPBIssue {
    enum class Level { error, warning };

    Level level = Level::error;
    std::string field;
    std::string message;

    static std::string_view rawValue(Level level);
    // level:field:message, the identity lists use; equal issues share it.
    std::string id() const;

    friend bool operator==(const MCPBIssue&, const MCPBIssue&) = default;
};

struct MCPBImageSize {
    std::int64_t width = 0;
    std::int64_t height = 0;

    friend bool operator==(const MCPBImageSize&, const MCPBImageSize&) = default;
};

namespace MCPB {

// Semantic versions like 1.0.0, 0.1.0-beta.1 and 2.0.0+build.5 (not 1.0, 01.0.0 or v1.0.0).
bool isSemanticVersion(std::string_view text);

// The keys of every ${user_config.KEY} in the text, in order, repeats included.
std::vector<std::string> userConfigReferences(std::string_view text);

// Width and height from a PNG's IHDR chunk; nothing when the bytes are not a PNG.
std::optional<MCPBImageSize> pngSize(std::string_view bytes);

}  // namespace MCPB

}  // namespace vellumbry
