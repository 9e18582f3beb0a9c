#pragma once

#include <malloc.h>

#include <fstream>
#include <optional>
#include <string>

// Peak-memory measurement for the benchmarks, read from /proc (Linux only).
namespace bench {

// A "VmRSS"- or "VmHWM"-style field of /proc/self/status in kilobytes; nothing where it is absent.
inline std::optional<double> statusKilobytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stod(line.substr(field.size() + 1));
    }
    return std::nullopt;
}

// Gives freed pages back, so the measured work's own pages show in the peak, and resets the peak
// resident size (VmHWM) to the current one. False where the system does not allow the reset.
inline bool resetPeakResidentSize()
{
    malloc_trim(0);
    std::ofstream clearRefs("/proc/self/clear_refs");
    clearRefs << "5" << std::flush;
    return static_cast<bool>(clearRefs);
}

}  // namespace bench
