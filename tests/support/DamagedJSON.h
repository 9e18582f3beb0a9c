#pragma once

// Damaged copies of JSON documents, for tests that check that two readers take and refuse the
// same texts: each copy is one of the seeds with one to four bytes inserted, removed or replaced
// by bytes that matter to JSON, the same copies on every run.

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace vellumbry::testing {

inline std::vector<std::string> damagedJSON(const std::vector<std::string>& seeds, int count)
{
    const std::string alphabet = "{}[],:\" \\u0123456789eE+-.tfn\xC3\xA9\n\r\tabxyz";
    std::mt19937 random(20240601);
    std::vector<std::string> damaged;
    for (int round = 0; round < count; ++round) {
        std::string json = seeds[static_cast<std::size_t>(round) % seeds.size()];
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int edit = 0; edit < edits; ++edit) {
            const std::size_t at = random() % (json.size() + 1);
            const char byte = alphabet[random() % alphabet.size()];
            switch (random() % 3) {
            case 0:
                json.insert(json.begin() + static_cast<std::ptrdiff_t>(at), byte);
                break;
            case 1:
                if (at < json.size())
                    json.erase(at, 1);
                break;
            default:
                if (at < json.size())
                    json[at] = byte;
                break;
            }
        }
        damaged.push_back(std::move(json));
    }
    return damaged;
}

}  // namespace vellumbry::testing
