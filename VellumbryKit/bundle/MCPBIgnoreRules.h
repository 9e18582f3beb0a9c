#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellumbry {

// The patterns of a .mcpbignore file, read with gitignore's rules (gitignore(5)) as the bundle
// format's own packer reads them:
// - a pattern with a "/" at its start or in its middle is anchored at the top of the folder and
//   matched against the whole relative path; any other pattern matches a name at any depth;
// - a pattern ending in "/" matches folders only;
// - "*" and "?" stop at "/", "[…]" is a bracket expression, "\" quotes the next character;
//   "**" as a whole path component matches any number of folders ("**/x", "a/**/b", "a/**");
// - "!" in front re-includes what an earlier pattern left out, and the last matching pattern
//   decides ("\!" and "\#" stand for a literal "!" and "#" in front);
// - letter case is ignored, as the bundle tool ignores it.
// What a left-out folder holds is never walked, so nothing in it can be re-included.
// A value type: compiled once from the lines, then asked from any thread.
class MCPBIgnoreRules {
public:
    MCPBIgnoreRules() = default;
    // `lines` as MCPBPacker::ignoreRules reads them: trimmed, without blank and comment lines.
    explicit MCPBIgnoreRules(const std::vector<std::string>& lines);

    // `relative` is the "/"-separated path below the folder, valid UTF-8.
    bool isIgnored(std::string_view relative, bool isDirectory) const;
    bool isEmpty() const { return rules_.empty(); }

    friend bool operator==(const MCPBIgnoreRules&, const MCPBIgnoreRules&) = default;

private:
    struct Rule {
        std::u32string pattern;  // case-folded; without "!", the leading and the trailing "/"
        bool negated = false;
        bool directoryOnly = false;
        bool anchored = false;  // matched against the whole path rather than the last name

        friend bool operator==(const Rule&, const Rule&) = default;
    };

    std::vector<Rule> rules_;
};

}  // namespace vellumbry
