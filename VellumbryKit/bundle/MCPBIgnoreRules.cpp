#include "bundle/MCPBIgnoreRules.h"

#include "base/UTF8.h"

#include <unicode/uchar.h>

#include <optional>

namespace vellumbry {

namespace {

// Simple case folding, one code point for one, so that positions in a pattern keep their meaning.
std::u32string folded(std::string_view text)
{
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();)
        out.push_back(static_cast<char32_t>(u_foldCase(static_cast<UChar32>(nextCodePoint(text, offset)), U_FOLD_CASE_DEFAULT)));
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
std::optional<bool> inNamedClass(std::u32string_view name, char32_t c)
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
    if (name == U"xdigit")
        return isASCIIDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    return std::nullopt;
}

enum class Match { match, noMatch, abortAll, abortToStarStar };

bool isGlobSpecial(char32_t c)
{
    return c == '*' || c == '?' || c == '[' || c == '\\';
}

// gitignore's matcher (git's wildmatch with WM_PATHNAME: "*", "?" and brackets never match "/",
// "**" as a whole component does) over null-terminated code points. The abort results end the
// search early where no other way of laying out the text can match.
Match wildMatch(const char32_t* p, const char32_t* text)
{
    const char32_t* const pattern = p;
    for (; *p != 0; ++text, ++p) {
        char32_t p_ch = *p;
        const char32_t t_ch = *text;
        if (t_ch == 0 && p_ch != '*')
            return Match::abortAll;
        switch (p_ch) {
        case '\\':
            // A literal match with the next character; a pattern ending in "\" matches nothing.
            p_ch = *++p;
            if (t_ch != p_ch)
                return Match::noMatch;
            continue;
        default:
            if (t_ch != p_ch)
                return Match::noMatch;
            continue;
        case '?':
            if (t_ch == '/')
                return Match::noMatch;
            continue;
        case '*': {
            bool matchSlash = false;
            if (*++p == '*') {
                const char32_t* before = p - 2;
                while (*++p == '*') { }
                if ((before < pattern || *before == '/') && (*p == 0 || *p == '/' || (p[0] == '\\' && p[1] == '/'))) {
                    // "**/" may match no folder at all: try the rest of the pattern right here.
                    if (p[0] == '/' && wildMatch(p + 1, text) == Match::match)
                        return Match::match;
                    matchSlash = true;
                }
            }
            if (*p == 0) {
                // A trailing "**" matches everything; a trailing "*" only what holds no "/".
                if (!matchSlash && std::u32string_view(text).find('/') != std::u32string_view::npos)
                    return Match::noMatch;
                return Match::match;
            }
            if (!matchSlash && *p == '/') {
                // One "*" and a "/" match the rest of this component.
                const std::size_t slash = std::u32string_view(text).find('/');
                if (slash == std::u32string_view::npos)
                    return Match::noMatch;
                text += slash;
                break;  // the loop takes the "/" of both
            }
            for (char32_t t = *text;; t = *++text) {
                if (t == 0)
                    break;
                // Before a literal, skip what can only belong to the "*".
                if (!isGlobSpecial(*p)) {
                    while ((t = *text) != 0 && (matchSlash || t != '/') && t != *p)
                        ++text;
                    if (t != *p)
                        return matchSlash ? Match::abortAll : Match::abortToStarStar;
                }
                const Match matched = wildMatch(p, text);
                if (matched != Match::noMatch) {
                    if (!matchSlash || matched != Match::abortToStarStar)
                        return matched;
                } else if (!matchSlash && t == '/') {
                    return Match::abortToStarStar;
                }
            }
            return Match::abortAll;
        }
        case '[': {
            p_ch = *++p;
            const bool negated = p_ch == '!' || p_ch == '^';
            if (negated)
                p_ch = *++p;
            char32_t previous = 0;
            bool matched = false;
            // The first member is taken whatever it is, so a "]" right after "[" is a member.
            do {
                if (p_ch == 0)
                    return Match::abortAll;
                if (p_ch == '\\') {
                    p_ch = *++p;
                    if (p_ch == 0)
                        return Match::abortAll;
                    if (t_ch == p_ch)
                        matched = true;
                } else if (p_ch == '-' && previous != 0 && p[1] != 0 && p[1] != ']') {
                    p_ch = *++p;
                    if (p_ch == '\\') {
                        p_ch = *++p;
                        if (p_ch == 0)
                            return Match::abortAll;
                    }
                    if (t_ch <= p_ch && t_ch >= previous)
                        matched = true;
                    p_ch = 0;  // a range can't start another
                } else if (p_ch == '[' && p[1] == ':') {
                    const char32_t* name = p += 2;
                    while (*p != 0 && *p != ']')
                        ++p;
                    if (*p == 0)
                        return Match::abortAll;
                    if (p - name < 1 || p[-1] != ':') {
                        // No ":]": a plain "[" member, and the scan goes on after it.
                        p = name - 2;
                        p_ch = '[';
                        if (t_ch == p_ch)
                            matched = true;
                        continue;
                    }
                    const std::optional<bool> inClass
                        = inNamedClass(std::u32string_view(name, static_cast<std::size_t>(p - name - 1)), t_ch);
                    if (!inClass)
                        return Match::abortAll;
                    if (*inClass)
                        matched = true;
                    p_ch = 0;
                } else if (t_ch == p_ch) {
                    matched = true;
                }
            } while (previous = p_ch, (p_ch = *++p) != ']');
            if (matched == negated || t_ch == '/')
                return Match::noMatch;
            continue;
        }
        }
    }
    return *text != 0 ? Match::noMatch : Match::match;
}

}  // namespace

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
        if (line.ends_with('/') && !line.ends_with("\\/")) {
            rule.directoryOnly = true;
            line.remove_suffix(1);
        }
        // A "/" at the start or in the middle anchors the pattern; the leading one goes.
        rule.anchored = line.find('/') != std::string_view::npos;
        if (line.starts_with('/'))
            line.remove_prefix(1);
        if (line.empty() || line.find('\0') != std::string_view::npos)
            continue;
        rule.pattern = folded(line);
        rules_.push_back(std::move(rule));
    }
}

bool MCPBIgnoreRules::isIgnored(std::string_view relative, bool isDirectory) const
{
    if (rules_.empty())
        return false;
    const std::u32string path = folded(relative);
    const std::size_t slash = path.rfind('/');
    const std::u32string name = slash == std::u32string::npos ? path : path.substr(slash + 1);
    // The last pattern that matches decides.
    for (auto rule = rules_.rbegin(); rule != rules_.rend(); ++rule) {
        if (rule->directoryOnly && !isDirectory)
            continue;
        const std::u32string& subject = rule->anchored ? path : name;
        if (wildMatch(rule->pattern.c_str(), subject.c_str()) == Match::match)
            return !rule->negated;
    }
    return false;
}

}  // namespace vellumbry
