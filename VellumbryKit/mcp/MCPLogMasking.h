#pragma once

#include "building/SendContext.h"
#include "mcp/MCPLogEntry.h"

#include <string>
#include <string_view>
#include <vector>

namespace vellumbry {

// Hides secret values in exchange-log entries. Secrets filled into tool arguments or a
// server URL would otherwise show in the log; the entry keeps its shape with "•••" in their
// place. Each value is looked for as written, as escaped inside a JSON string and as
// percent-encoded in a URL.
class MCPLogMasking {
public:
    MCPLogMasking() = default;
    explicit MCPLogMasking(const std::vector<std::string>& secretValues);

    // The collection's secrets and the named environment secrets (the chosen environment's
    // enabled secret variables) of a connect.
    static MCPLogMasking forContext(const SendContext& context, const std::vector<std::string>& environmentSecretNames);

    // This masking with further values, all of them still masked longest first.
    MCPLogMasking adding(const std::vector<std::string>& secretValues) const;

    std::string masked(std::string_view text) const;
    MCPLogEntry masked(MCPLogEntry entry) const;
    bool isEmpty() const { return forms_.empty(); }

private:
    void add(const std::string& value);
    void sortLongestFirst();

    // Every written form of every value, longest first, so that no shorter secret cuts into a
    // longer one.
    std::vector<std::string> forms_;
};

} // namespace vellumbry
