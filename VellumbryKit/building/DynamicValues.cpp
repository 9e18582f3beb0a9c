/*
 * Supplies the live sources of time, identifiers and random integers as plain callables that share
 * no state of their own here.
 */
#include "building/DynamicValues.h"

#include <openssl/rand.h>

#include <stdexcept>

namespace vellumbry {

namespace {

    // Uniform over 0…1000: rejection sampling keeps the modulo free of bias.
    std::int64_t secureRandomUpTo1000()
    {
        constexpr std::uint32_t range = 1001;
        // The largest multiple of 1001 in range, 4294966676. Samples from there up are drawn
        // again, so each remainder has exactly 4290676 samples behind it.
        constexpr std::uint32_t limit = UINT32_MAX - UINT32_MAX % range;
        while (true) {
            std::uint32_t sample = 0;
            if (RAND_bytes(reinterpret_cast<unsigned char*>(&sample), sizeof sample) != 1)
                throw std::runtime_error("The system’s secure random source failed.");
            if (sample < limit)
                return static_cast<std::int64_t>(sample % range);
        }
    }

}  // namespace

DynamicValues DynamicValues::live()
{
    return DynamicValues {
        [] { return std::chrono::system_clock::now(); },
        [] { return UUID::random(); },
        secureRandomUpTo1000,
    };
}

}  // namespace vellumbry
