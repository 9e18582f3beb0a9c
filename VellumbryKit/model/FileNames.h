#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>

namespace vellumbry {

// Turns names that users type into file and directory names inside a collection folder.
struct FileNames {
    // The name with / \ : * ? " < > | and every control or format character (Cc, Cf) made "-",
    // spaces and full stops trimmed from both ends, "Untitled" when nothing is left, and cut to
    // its first 120 user-perceived characters, and to 200 bytes, between whole characters.
    static std::string safe(std::string_view name);
    // safe(), for the start of a file's name the app makes after an environment: never a "-",
    // which a command line (git add, rm) takes for an option. What leads with "-" goes, with the
    // spaces and full stops then in front: "../../x" gives "x", "--" "Untitled".
    static std::string safeStem(std::string_view name);

    // base + suffix, else base + " 2" + suffix, base + " 3" + suffix, …: the first that no
    // taken name equals, ignoring case; canonically equivalent names are equal. The base is
    // used as passed.
    static std::string unique(std::string_view base, std::string_view suffix, const std::set<std::string>& taken);

    static constexpr std::size_t longestName = 120;
    // A Linux name holds 255 bytes; the rest is room for what goes beside a name: " 2" from
    // unique(), ".yml", and the 22 bytes of the temporary file an atomic save writes next to it.
    static constexpr std::size_t longestNameBytes = 200;
    static constexpr std::string_view untitled = "Untitled";
};

}  // namespace vellumbry
