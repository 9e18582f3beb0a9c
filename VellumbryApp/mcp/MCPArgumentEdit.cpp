/*
 * Changes one member of a JSON object by splicing the old text rather than printing the object
 * again. MCPForm::setting first decides whether the typed text fits and returns a whole new
 * object, from which only the field's value is used. Scanner then finds the byte offsets of the
 * top-level members in the old text, and those offsets turn the edit into a single replacement: a
 * value swapped, a member appended, or a member cut together with one comma. Scanner checks little
 * by itself, so it has to run after the form has accepted the arguments.
 */
#include "mcp/MCPArgumentEdit.h"

#include <vector>

namespace vellumbry::app {

namespace {

// Where one member of the top-level object stands in the text.
struct MemberSpan {
    std::string key;
    std::size_t start = 0; // the key's opening quote
    std::size_t keyEnd = 0; // after the key's closing quote
    std::size_t valueStart = 0;
    std::size_t valueEnd = 0;
};

struct ObjectSpans {
    std::size_t open = 0;
    std::size_t close = 0;
    std::vector<MemberSpan> members;
};

// A reader of text that is already known to be one JSON object (RFC 8259): it only finds
// where things are, and gives up on anything unexpected.
class Scanner {
public:
    // Only a view is kept, so the text must outlive the scanner. The spans hold offsets and
    // decoded keys, so they can be used after the scanner is gone.
    explicit Scanner(std::string_view text)
        : text_(text)
    {
    }

    std::optional<ObjectSpans> object()
    {
        // A leading byte order mark is stepped over, not cut off: offsets still count from the
        // real start of the text, and a splice keeps the mark.
        if (text_.substr(0, 3) == "\xEF\xBB\xBF")
            at_ = 3;
        skipSpace();
        ObjectSpans spans;
        spans.open = at_;
        if (!take('{'))
            return std::nullopt;
        skipSpace();
        if (take('}')) {
            spans.close = at_ - 1;
            return spans;
        }
        for (;;) {
            skipSpace();
            MemberSpan member;
            member.start = at_;
            if (!skipString())
                return std::nullopt;
            member.keyEnd = at_;
            try {
                const Tree key = Tree::parseJSON(text_.substr(member.start, member.keyEnd - member.start));
                member.key = *key.stringValue();
            } catch (const ParseError&) {
                return std::nullopt;
            }
            skipSpace();
            if (!take(':'))
                return std::nullopt;
            skipSpace();
            member.valueStart = at_;
            if (!skipValue())
                return std::nullopt;
            member.valueEnd = at_;
            spans.members.push_back(std::move(member));
            skipSpace();
            // After a comma the loop insists on another key, so {"a":1,} ends in nullopt.
            if (take(','))
                continue;
            if (!take('}'))
                return std::nullopt;
            spans.close = at_ - 1;
            return spans;
        }
    }

private:
    bool take(char expected)
    {
        if (at_ >= text_.size() || text_[at_] != expected)
            return false;
        ++at_;
        return true;
    }

    void skipSpace()
    {
        while (
            at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }

    bool skipString()
    {
        if (!take('"'))
            return false;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            // The escaped character is passed over unread, so \" does not end the string. If the
            // text stops right after a backslash, at_ lands beyond the end and the loop condition
            // ends the scan.
            if (c == '\\')
                ++at_;
            else if (c == '"')
                return true;
        }
        return false;
    }

    bool skipValue()
    {
        if (at_ >= text_.size())
            return false;
        if (text_[at_] == '"')
            return skipString();
        if (text_[at_] != '{' && text_[at_] != '[') {
            // A number, true, false or null runs up to the next delimiter and its spelling isn't
            // checked. In {"n": 12, "b": 1} the first value ends at the comma after 12.
            const std::size_t end = text_.find_first_of(",}] \t\r\n", at_);
            at_ = end == std::string_view::npos ? text_.size() : end;
            return true;
        }
        // Both kinds of bracket share one depth, and strings are skipped whole so a bracket inside
        // one doesn't count: [1,{"a":"]"}] goes 1, 2, 1, 0.
        int depth = 0;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '"') {
                if (!skipString())
                    return false;
                continue;
            }
            ++at_;
            if (c == '{' || c == '[')
                ++depth;
            else if ((c == '}' || c == ']') && --depth == 0)
                return true;
        }
        return false;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// The line break and indentation that lead to the last member, without its comma: a new
// member after it starts the same way.
std::string_view leadOfLast(std::string_view text, const ObjectSpans& spans)
{
    // The object must have a member. For {"a": 1, "b": 2} the slice between 1 and "b" is a comma
    // and a space, and the space is returned; with a single member the slice starts after the
    // brace and has no comma.
    const MemberSpan& last = spans.members.back();
    const std::size_t from
        = spans.members.size() > 1 ? spans.members[spans.members.size() - 2].valueEnd : spans.open + 1;
    std::string_view lead = text.substr(from, last.start - from);
    if (const std::size_t comma = lead.find(','); comma != std::string_view::npos)
        lead.remove_prefix(comma + 1);
    return lead;
}

// Equal offsets insert, and an empty replacement deletes.
std::string replaced(std::string_view text, std::size_t from, std::size_t to, std::string_view with)
{
    std::string result(text.substr(0, from));
    result += with;
    result += text.substr(to);
    return result;
}

} // namespace

std::optional<std::string> MCPArgumentEdit::setting(
    const MCPField& field, std::string_view typed, std::string_view arguments)
{
    std::optional<std::string> formatted = MCPForm::setting(field, typed, arguments);
    if (!formatted)
        return std::nullopt;
    const std::optional<ObjectSpans> spans = Scanner(arguments).object();
    // Blank arguments, or an empty object: there is no layout of the user's to keep.
    if (!spans || spans->members.empty())
        return formatted;

    // The form wrote the whole object anew; its member is the value to put in place.
    const Tree edited = Tree::parseJSON(*formatted);
    // When the form's result lacks the field, the edit means removing the member.
    const Tree* member = edited[field.name];
    const std::optional<Tree> value = member ? std::optional<Tree>(*member) : std::nullopt;

    const std::vector<MemberSpan>& members = spans->members;
    std::size_t index = 0;
    while (index < members.size() && members[index].key != field.name)
        ++index;

    if (index == members.size()) {
        if (!value)
            return std::string(arguments);
        const MemberSpan& last = members.back();
        const std::string_view colon = arguments.substr(last.keyEnd, last.valueStart - last.keyEnd);
        // The new member copies the last one's lead and the spacing around its colon: adding b = 2
        // to {"a": 1} gives {"a": 1,"b": 2}.
        const std::string added = "," + std::string(leadOfLast(arguments, *spans)) + Tree::quotedJSON(field.name)
            + std::string(colon) + value->jsonString(false);
        return replaced(arguments, last.valueEnd, last.valueEnd, added);
    }

    const MemberSpan& found = members[index];
    if (value)
        return replaced(arguments, found.valueStart, found.valueEnd, value->jsonString(false));
    // The only member takes the white space between the braces with it, leaving {}.
    if (members.size() == 1)
        return replaced(arguments, spans->open + 1, spans->close, "");
    // The first member goes up to the next key, taking the comma after it: {"a":1, "b":2} becomes
    // {"b":2}.
    if (index == 0)
        return replaced(arguments, found.start, members[1].start, "");
    // A later member goes from the end of the value before it, taking the comma in front: {"a":1,
    // "b":2} without b is {"a":1}.
    return replaced(arguments, members[index - 1].valueEnd, found.valueEnd, "");
}

} // namespace vellumbry::app
