#pragma once

#include "base/UUID.h"
#include "model/Tree.h"

#include <chrono>
#include <string>

namespace vellumbry {

// Placeholder until the model's own entry lands; same fields.
struct MCPLogEntry {
    enum class Direction { sent, received, note, standardError };
    UUID id = UUID::random();
    std::chrono::system_clock::time_point date = std::chrono::system_clock::now();
    Direction direction = Direction::note;
    std::string text;
    std::string summary;

    MCPLogEntry(Direction direction, std::string text, std::string summary);
    MCPLogEntry(Direction direction, const Tree& message);
};

}  // namespace vellumbry
