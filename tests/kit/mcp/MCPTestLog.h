/*
 * Gives channel tests a log they can read while other threads are still writing to it: the sink
 * appends under a mutex, and the readers work on a copy taken under the same mutex.
 */
#pragma once

#include "mcp/MCPChannel.h"

#include <mutex>
#include <string>
#include <vector>

namespace vellumbry::testing {

// Collects exchange-log entries from any thread.
class MCPTestLog {
public:
    // The returned function holds a bare pointer to this log, so the log must outlive everything
    // that may still call it.
    MCPLog sink()
    {
        return [this](const MCPLogEntry& entry) {
            const std::lock_guard lock(mutex_);
            entries_.push_back(entry);
        };
    }
    std::vector<MCPLogEntry> entries() const
    {
        const std::lock_guard lock(mutex_);
        return entries_;
    }
    std::vector<std::string> summaries() const
    {
        std::vector<std::string> result;
        // entries() has released the lock when the loop runs, so writers are not held up.
        for (const auto& entry : entries())
            result.push_back(entry.summary);
        return result;
    }
    std::vector<std::string> texts(MCPLogEntry::Direction direction) const
    {
        std::vector<std::string> result;
        for (const auto& entry : entries())
            if (entry.direction == direction)
                result.push_back(entry.text);
        return result;
    }

private:
    mutable std::mutex mutex_;  // guards entries_
    std::vector<MCPLogEntry> entries_;
};

}  // namespace vellumbry::testing
