/*
 * Turns ignore lines into token lists once and then tests paths against them. The constructor
 * strips the markers around a pattern, and compiled makes its tokens; isIgnored asks the rules
 * from last to first, and matches walks each token list over the text as a set of states, without
 * backtracking. Patterns and paths must both pass through folded, or letters of different case
 * would no longer meet. A malformed pattern stays in the list as a single token that matches
 * nothing.
 */
#include "bundle/MCPBIgnoreRules.h"

#include "base/UTF8.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace vellumbry {

namespace {

// Simple case folding, one code point for one, so that positions in a pattern keep their meaning.
std::u32string folded(std::string_view text)
{
    std::u32string out;
    // The byte count is an upper bound, since a code point takes at least one byte.
    out.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        const auto c = static_cast<UChar32>(nextCodePoint(text, offset));
        out.push_back(static_cast<char32_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT)));
    }
    return out;
}

bool isASCIIDigit(char32_t c)
{
    return c >= '0' && c <= '9';
}

bool isASCIILetter(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The POSIX classes of bracket expressions, over ASCII only, as git's matcher has them. Upper
// and lower case are one class here, since both sides of a match are case-folded.
bool inNamedClass(std::u32string_view name, char32_t c)
{
    if (name == U"alnum")
        return isASCIILetter(c) || isASCIIDigit(c);
    if (name == U"alpha" || name == U"upper" || name == U"lower")
        return isASCIILetter(c);
    if (name == U"blank")
        return c == ' ' || c == '\t';
    if (name == U"cntrl")
        return c < 0x20 || c == 0x7F;
    if (name == U"digit")
        return isASCIIDigit(c);
    if (name == U"graph")
        return c > 0x20 && c < 0x7F;
    if (name == U"print")
        return c >= 0x20 && c < 0x7F;
    if (name == U"punct")
        return c > 0x20 && c < 0x7F && !isASCIILetter(c) && !isASCIIDigit(c);
    if (name == U"space")
        return c == ' ' || (c >= '\t' && c <= '\r');
    // Also reached for a name that is none of the above, so callers have to check isKnownClass
    // first, as compiled does.
    return isASCIIDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');  // xdigit
}

bool isKnownClass(std::u32string_view name)
{
    constexpr std::u32string_view known[] = { U"alnum", U"alpha", U"blank", U"cntrl", U"digit", U"graph", U"lower",
        U"print", U"punct", U"space", U"upper", U"xdigit" };
    return std::find(std::begin(known), std::end(known), name) != std::end(known);
}

}  // namespace

bool MCPBIgnoreRules::Token::matches(char32_t c) const
{
    switch (kind) {
    case Kind::character:
        return c == character;
    case Kind::anyCharacter:
        return c != '/';
    case Kind::bracket: {
        // Tested before negation, or "[!a]" would match "/" and let a pattern cross into another
        // folder.
        if (c == '/')
            return false;
        // Bounds are inclusive, and a reversed range such as "z-a" holds nothing.
        const bool member = std::any_of(ranges.begin(), ranges.end(), [c](const auto& range) {
            return c >= range.first && c <= range.second;
        }) || std::any_of(classes.begin(), classes.end(), [c](const std::u32string& name) {
            return inNamedClass(name, c);
        });
        // For "[!a-c]", "b" is a member and so fails, while "d" isn't and so matches.
        return member != negated;
    }
    // These kinds span a run of text or none, so the state walk in the static matches handles them
    // itself.
    case Kind::star:
    case Kind::anything:
    case Kind::folders:
    case Kind::never:
        return false;
    }
    return false;
}

// gitignore's wildcards (git's wildmatch with WM_PATHNAME), compiled: "*", "?" and brackets never
// match "/"; "**" as a whole path component matches across folders.
std::vector<MCPBIgnoreRules::Token> MCPBIgnoreRules::compiled(const std::u32string& pattern)
{
    using Kind = Token::Kind;
    std::vector<Token> tokens;
    // Replaces the tokens gathered so far, so one malformed part spoils the whole pattern.
    const auto never = [] { return std::vector<Token> { Token { Kind::never } }; };
    const std::size_t length = pattern.size();
    // Reading past the end gives 0, so looking ahead needs no bounds checks. 0 can mark the end
    // because the constructor skips lines that contain a NUL.
    const auto at = [&](std::size_t index) -> char32_t { return index < length ? pattern[index] : 0; };
    for (std::size_t p = 0; p < length; ++p) {
        const char32_t c = pattern[p];
        if (c == '\\') {
            // A literal next character; a pattern ending in "\" matches nothing.
            if (p + 1 >= length)
                return never();
            tokens.push_back({ Kind::character, pattern[++p] });
        } else if (c == '?') {
            tokens.push_back({ Kind::anyCharacter });
        } else if (c == '*') {
            const std::size_t run = p;
            while (at(p + 1) == '*')
                ++p;
            // Two or more stars count as a whole component only at the start or after "/", and
            // then only before the end or a "/". In "a**b" the run acts as a single "*".
            const bool wholeComponent = p > run && (run == 0 || pattern[run - 1] == '/');
            if (wholeComponent && p + 1 == length) {
                tokens.push_back({ Kind::anything });
            } else if (wholeComponent && at(p + 1) == '/') {
                tokens.push_back({ Kind::folders });
                ++p;  // the "/" belongs to "**/"
            } else if (wholeComponent && at(p + 1) == '\\' && at(p + 2) == '/') {
                tokens.push_back({ Kind::anything });
            } else if (tokens.empty() || tokens.back().kind != Kind::star) {
                tokens.push_back({ Kind::star });
            }
        } else if (c == '[') {
            // A bracket expression, read as git reads it: the first member is taken whatever it
            // is (so "[]a]" holds "]"), "!" or "^" negates, "a-z" is a range, "[:alpha:]" a class.
            Token bracket { Kind::bracket };
            std::size_t q = p + 1;
            if (at(q) == '!' || at(q) == '^') {
                bracket.negated = true;
                ++q;
            }
            // The last single member, which a following "-" can turn into the start of a range; 0
            // when there is none.
            char32_t previous = 0;
            char32_t member = at(q);
            do {
                if (member == 0)
                    return never();
                if (member == '\\') {
                    member = at(++q);
                    if (member == 0)
                        return never();
                    bracket.ranges.emplace_back(member, member);
                } else if (member == '-' && previous != 0 && at(q + 1) != 0 && at(q + 1) != ']') {
                    char32_t high = at(++q);
                    if (high == '\\') {
                        high = at(++q);
                        if (high == 0)
                            return never();
                    }
                    // The start was already stored as a single member, so "[a-c]" leaves a-a and
                    // a-c, which is harmless. In "[a-c-e]" the second "-" finds no start and is
                    // literal, so the set is a to c, "-" and "e".
                    bracket.ranges.emplace_back(previous, high);
                    member = 0;  // a range can't start another
                } else if (member == '[' && at(q + 1) == ':') {
                    const std::size_t name = q + 2;
                    std::size_t close = name;
                    while (at(close) != 0 && at(close) != ']')
                        ++close;
                    if (at(close) == 0)
                        return never();
                    // Without the first test, "[[:]" would take its opening ":" for the closing
                    // one and the length below would wrap. It holds "[" and ":" instead.
                    if (close == name || at(close - 1) != ':') {
                        // No ":]": a plain "[" member, and the scan goes on after it.
                        bracket.ranges.emplace_back('[', '[');
                    } else {
                        // In "[[:digit:]]" name is 3 and close is 9, so 5 characters are taken.
                        // The scan resumes after that "]", and the second one ends the bracket.
                        const std::u32string className = pattern.substr(name, close - 1 - name);
                        if (!isKnownClass(className))
                            return never();
                        bracket.classes.push_back(className);
                        q = close;
                        member = 0;
                    }
                } else {
                    bracket.ranges.emplace_back(member, member);
                }
                previous = member;
                member = at(++q);
            } while (member != ']');
            tokens.push_back(std::move(bracket));
            // Leaves p on the closing "]", which the outer loop then steps over.
            p = q;
        } else {
            tokens.push_back({ Kind::character, c });
        }
    }
    return tokens;
}

// The pattern's tokens as states, walked over the text once. State 2i is "at token i"; for
// "**/" state 2i + 1 is "inside it", having taken part of a run that must still end in "/".
bool MCPBIgnoreRules::matches(const std::vector<Token>& tokens, std::u32string_view text)
{
    using Kind = Token::Kind;
    const std::size_t end = tokens.size();
    // State 2 * end means that every token has been used; the text matches if that state is set
    // after its last character.
    std::vector<char> current(2 * end + 2, 0);
    std::vector<char> next(2 * end + 2, 0);
    // Adds state 2i and whatever it reaches without taking a character.
    const auto enter = [&](std::vector<char>& states, std::size_t index) {
        // Wildcards can match nothing, so the token after one is entered too. For "*.md" this sets
        // states 0 and 2 at the start. Stopping at a state already set keeps the work for one
        // character in proportion to the token count.
        for (; index <= end && !states[2 * index]; ++index) {
            states[2 * index] = 1;
            if (index == end || tokens[index].kind == Kind::never)
                return;
            const Kind kind = tokens[index].kind;
            if (kind != Kind::star && kind != Kind::anything && kind != Kind::folders)
                return;
        }
    };
    enter(current, 0);
    for (const char32_t c : text) {
        std::fill(next.begin(), next.end(), 0);
        bool any = false;
        for (std::size_t index = 0; index < end; ++index) {
            const Token& token = tokens[index];
            const bool at = current[2 * index];
            const bool inside = current[2 * index + 1];
            if (!at && !inside)
                continue;
            switch (token.kind) {
            case Kind::star:
                // Stays on the star and, through enter, offers the next token again, so the run
                // may end after this character or go on.
                if (c != '/')
                    enter(next, index);
                break;
            case Kind::anything:
                enter(next, index);
                break;
            case Kind::folders:
                next[2 * index + 1] = 1;
                if (c == '/')
                    enter(next, index + 1);
                break;
            case Kind::never:
                break;
            default:
                if (at && token.matches(c))
                    enter(next, index + 1);
                break;
            }
        }
        for (const char state : next)
            any = any || state;
        // No state is left, so no further text could bring a match.
        if (!any)
            return false;
        current.swap(next);
    }
    return current[2 * end];
}

MCPBIgnoreRules::MCPBIgnoreRules(const std::vector<std::string>& lines)
{
    for (std::string_view line : lines) {
        Rule rule;
        if (line.starts_with('!')) {
            rule.negated = true;
            line.remove_prefix(1);
        } else if (line.starts_with("\\!") || line.starts_with("\\#")) {
            line.remove_prefix(1);
        }
        // Taken off before the search for an anchoring "/", or "build/" would match only at the
        // top. A quoted slash at the end belongs to the pattern.
        if (line.ends_with('/') && !line.ends_with("\\/")) {
            rule.directoryOnly = true;
            line.remove_suffix(1);
        }
        // A "/" at the start or in the middle anchors the pattern; the leading one goes.
        rule.anchored = line.find('/') != std::string_view::npos;
        if (line.starts_with('/'))
            line.remove_prefix(1);
        // Lines such as "/" or "!" have nothing left by now and make no rule.
        if (line.empty() || line.find('\0') != std::string_view::npos)
            continue;
        rule.tokens = compiled(folded(line));
        rules_.push_back(std::move(rule));
    }
}

// Looks at this one path and not at its parents: with the rule "build/", "build/a.o" is not
// ignored by itself. A caller has to ask about "build" first and skip what it holds.
bool MCPBIgnoreRules::isIgnored(std::string_view relative, bool isDirectory) const
{
    if (rules_.empty())
        return false;
    const std::u32string path = folded(relative);
    const std::size_t slash = path.rfind('/');
    const std::u32string_view name
        = slash == std::u32string::npos ? std::u32string_view(path) : std::u32string_view(path).substr(slash + 1);
    // The last pattern that matches decides.
    for (auto rule = rules_.rbegin(); rule != rules_.rend(); ++rule) {
        if (rule->directoryOnly && !isDirectory)
            continue;
        if (matches(rule->tokens, rule->anchored ? std::u32string_view(path) : name))
            return !rule->negated;
    }
    return false;
}

}  // namespace vellumbry
