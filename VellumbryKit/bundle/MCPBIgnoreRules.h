#pragma once

#include <string>
#include <string_view>
#include <utility>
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
    // One step of a compiled pattern, matched by a set of states that walks the text once, so
    // that no pattern (however many "*" and "**") takes more than length × length steps.
    struct Token {
        enum class Kind {
            character,  // this code point
            anyCharacter,  // "?": any one but "/"
            bracket,  // "[…]": one of its members, never "/"
            star,  // "*": any run without "/"
            anything,  // "**" at the end: any run at all
            folders,  // "**/": no folder or any run ending in "/"
            never,  // a malformed pattern, which matches nothing
        };
        Kind kind = Kind::character;
        char32_t character = 0;
        bool negated = false;  // of a bracket
        std::vector<std::pair<char32_t, char32_t>> ranges;  // a bracket's members, single ones as c-c
        std::vector<std::u32string> classes;  // a bracket's named classes ("alpha", …)

        bool matches(char32_t c) const;
        friend bool operator==(const Token&, const Token&) = default;
    };

    struct Rule {
        std::vector<Token> tokens;  // of the case-folded pattern without "!" and the leading and trailing "/"
        bool negated = false;
        bool directoryOnly = false;
        bool anchored = false;  // matched against the whole path rather than the last name

        friend bool operator==(const Rule&, const Rule&) = default;
    };

    static std::vector<Token> compiled(const std::u32string& pattern);
    static bool matches(const std::vector<Token>& tokens, std::u32string_view text);

    std::vector<Rule> rules_;
};

}  // namespace vellumbry
