#pragma once

#include "base/UUID.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace vellumbry {

// Where the "$" names and the multipart boundary get their values. Each source may be called
// from any thread; tests and previews pass fixed ones.
struct DynamicValues {
    std::function<std::chrono::system_clock::time_point()> now;
    std::function<UUID()> uuid;
    std::function<std::int64_t()> randomInt;

    // The sources of real sends: the clock, random UUIDs, and integers 0…1000 drawn uniformly
    // from the system's secure random source.
    static DynamicValues live();
};

}  // namespace vellumbry
