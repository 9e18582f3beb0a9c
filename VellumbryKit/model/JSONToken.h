#pragma once

#include "base/Lifetime.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellumbry {

// One piece of indented JSON text, typed so a viewer can colour it.
//
// The text is a view: a token read from a JSONTokenList points into that list (or into constant
// text of the program), and holds while the list lives. A body of megabytes makes millions of
// tokens, and a text of their own each would cost more than reading the body.
struct VELLUMBRY_VIEW_TYPE JSONToken {
    enum class Kind {
        key,  // an object member's key, as a string literal
        string,  // a string value, as a string literal
        number,  // a number's text as the JSON writer prints it
        literal,  // true, false or null
        punctuation,  // [ ] { } [] {} , and the member separator ": "
        space,  // a line break and the next line's indentation
    };

    Kind kind;
    std::string_view text;

    // By kind, then by the characters of the text.
    friend bool operator==(const JSONToken&, const JSONToken&) = default;
    std::size_t hash() const;
};

namespace json {

// The texts tokens share instead of keeping a copy, by code; 0 stands for a text of a list's own.
inline constexpr std::string_view sharedTokenTexts[] = { {}, "[", "]", "{", "}", "[]", "{}", ",", ": ", "true",
    "false", "null" };

// A line break and the indentation of levels 0 to sharedIndentationLevels, each a start of one
// text, shared from code firstIndentationCode + level on.
inline constexpr unsigned firstIndentationCode = 16;
inline constexpr int sharedIndentationLevels = 1024;
inline constexpr auto indentationText = [] {
    std::array<char, 1 + 2 * sharedIndentationLevels> text {};
    text.fill(' ');
    text.front() = '\n';
    return text;
}();
inline constexpr std::string_view indentation(indentationText.data(), indentationText.size());

// Which shared text `text` is, 0 for none. Inline, and by length and first character rather
// than by a walk through the table: the reader hands over a piece of punctuation for nearly
// every other token.
constexpr unsigned sharedTokenCode(std::string_view text)
{
    if (text.empty())
        return 0;
    if (text.front() == '\n') {
        if (text.size() % 2 == 0 || text.size() > indentation.size() || text != indentation.substr(0, text.size()))
            return 0;
        return firstIndentationCode + static_cast<unsigned>(text.size() / 2);
    }
    unsigned code = 0;
    switch (text.size()) {
    case 1:
        switch (text.front()) {
        case '[':
            return 1;
        case ']':
            return 2;
        case '{':
            return 3;
        case '}':
            return 4;
        case ',':
            return 7;
        default:
            return 0;
        }
    case 2:
        code = text.front() == '[' ? 5 : text.front() == '{' ? 6 : text.front() == ':' ? 8 : 0;
        break;
    case 4:
        code = text.front() == 't' ? 9 : text.front() == 'n' ? 11 : 0;
        break;
    case 5:
        code = 10;
        break;
    default:
        return 0;
    }
    return code != 0 && text == sharedTokenTexts[code] ? code : 0;
}

static_assert([] {
    for (unsigned code = 1; code < std::size(sharedTokenTexts); ++code) {
        if (sharedTokenCode(sharedTokenTexts[code]) != code)
            return false;
    }
    return sharedTokenCode("") == 0 && sharedTokenCode("[ ") == 0 && sharedTokenCode("nul") == 0
        && sharedTokenCode("\n ") == 0 && sharedTokenCode("\n  ") == firstIndentationCode + 1;
}());

}  // namespace json

// The tokens of one indented JSON text, in order. A value: copied or moved, it keeps its tokens
// and their texts.
//
// The list owns the texts its tokens view, and never changes once made: the texts of keys,
// strings and numbers lie one after another in one buffer of the list, and each token keeps, in
// eight bytes, its kind and where its text ends in that buffer, so that its text starts where the
// token before it ends. Only offsets are kept, never addresses, so a copy or a move, whatever it
// does with the buffer, reads the same texts. Punctuation, true, false, null and the line breaks
// with their indentation are views into constant texts of the program instead of copies.
class JSONTokenList {
public:
    class Builder;
    class Iterator;

    JSONTokenList() = default;
    // Each token's text is copied into the list.
    JSONTokenList(std::initializer_list<JSONToken> tokens);

    std::size_t size() const { return pieces_.size(); }
    bool empty() const { return pieces_.empty(); }
    JSONToken operator[](std::size_t index) const VELLUMBRY_LIFETIME_BOUND;
    Iterator begin() const VELLUMBRY_LIFETIME_BOUND;
    Iterator end() const VELLUMBRY_LIFETIME_BOUND;

    // Equal when their tokens are, one by one.
    friend bool operator==(const JSONTokenList& a, const JSONTokenList& b);

private:
    // A token: its kind in the low 3 bits; above them, in 13 bits, which constant text it shows,
    // or 0 for the text in `texts_`; above those, where the texts in `texts_` up to and
    // including its own end. One word rather than bit-fields, so that adding a token is one
    // store to memory the list has not touched yet, never a read of it first.
    struct Piece {
        std::uint64_t bits;

        static constexpr Piece of(JSONToken::Kind kind, unsigned shared, std::size_t end)
        {
            return { static_cast<std::uint64_t>(kind) | std::uint64_t { shared } << 3
                | static_cast<std::uint64_t>(end) << 16 };
        }
        constexpr JSONToken::Kind kind() const { return static_cast<JSONToken::Kind>(bits & 0x7); }
        constexpr unsigned shared() const { return static_cast<unsigned>(bits >> 3 & 0x1fff); }
        constexpr std::size_t end() const { return static_cast<std::size_t>(bits >> 16); }
    };
    static_assert(json::firstIndentationCode + json::sharedIndentationLevels <= 0x1fff,
        "every shared code fits in a piece");

    std::string_view textOf(std::size_t index) const;

    std::string texts_;
    std::vector<Piece> pieces_;
};

class JSONTokenList::Iterator {
public:
    using iterator_category = std::input_iterator_tag;
    using iterator_concept = std::forward_iterator_tag;
    using value_type = JSONToken;
    using reference = JSONToken;
    using difference_type = std::ptrdiff_t;

    Iterator() = default;
    JSONToken operator*() const { return (*list_)[index_]; }
    Iterator& operator++()
    {
        ++index_;
        return *this;
    }
    Iterator operator++(int)
    {
        Iterator before = *this;
        ++index_;
        return before;
    }
    friend bool operator==(const Iterator&, const Iterator&) = default;

private:
    friend class JSONTokenList;
    Iterator(const JSONTokenList* list, std::size_t index)
        : list_(list)
        , index_(index)
    {
    }

    const JSONTokenList* list_ = nullptr;
    std::size_t index_ = 0;
};

inline JSONToken JSONTokenList::operator[](std::size_t index) const
{
    return { pieces_[index].kind(), textOf(index) };
}

inline std::string_view JSONTokenList::textOf(std::size_t index) const
{
    const Piece piece = pieces_[index];
    if (piece.shared() >= json::firstIndentationCode)
        return json::indentation.substr(0, 1 + 2 * (piece.shared() - json::firstIndentationCode));
    if (piece.shared() != 0)
        return json::sharedTokenTexts[piece.shared()];
    const std::size_t start = index == 0 ? 0 : pieces_[index - 1].end();
    return std::string_view(texts_).substr(start, piece.end() - start);
}

inline JSONTokenList::Iterator JSONTokenList::begin() const
{
    return { this, 0 };
}

inline JSONTokenList::Iterator JSONTokenList::end() const
{
    return { this, pieces_.size() };
}

// Makes a list token by token; the list can only be read once it is finished.
class JSONTokenList::Builder {
public:
    // Room for `tokens` tokens and `textBytes` bytes of the texts of keys, strings and numbers;
    // either may still grow.
    explicit Builder(std::size_t tokens = 0, std::size_t textBytes = 0);

    // A token of any kind and text.
    void add(JSONToken token)
    {
        if (const unsigned shared = json::sharedTokenCode(token.text)) {
            addShared(token.kind, shared);
            return;
        }
        list_.texts_.append(token.text);
        addOwn(token.kind);
    }
    // A line break and 2 × level spaces.
    void addSpace(int level)
    {
        if (level <= json::sharedIndentationLevels) {
            addShared(JSONToken::Kind::space, json::firstIndentationCode + static_cast<unsigned>(level));
            return;
        }
        list_.texts_.push_back('\n');
        list_.texts_.append(static_cast<std::size_t>(level) * 2, ' ');
        addOwn(JSONToken::Kind::space);
    }
    // A token whose text `write` appends to the std::string it is handed, without changing what
    // the string held before.
    template <class Write> void addWritten(JSONToken::Kind kind, Write&& write)
    {
        std::forward<Write>(write)(list_.texts_);
        addOwn(kind);
    }

    JSONTokenList finish() &&;

private:
    void addShared(JSONToken::Kind kind, unsigned code)
    {
        list_.pieces_.push_back(Piece::of(kind, code, list_.texts_.size()));
    }
    // A token whose text is what `texts_` gained since the token before.
    void addOwn(JSONToken::Kind kind) { addShared(kind, 0); }

    JSONTokenList list_;
};

}  // namespace vellumbry

template <> struct std::hash<vellumbry::JSONToken> {
    std::size_t operator()(const vellumbry::JSONToken& token) const { return token.hash(); }
};
