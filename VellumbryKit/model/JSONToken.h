#pragma once

#include "base/Lifetime.h"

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
    // A token: its kind; which constant text it shows, or 0 for the text in `texts_`; where the
    // texts in `texts_` up to and including its own end.
    struct Piece {
        std::uint64_t kind : 3;
        std::uint64_t shared : 13;
        std::uint64_t end : 48;
    };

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
    void add(JSONToken token);
    // A line break and 2 × level spaces.
    void addSpace(int level);
    // A token whose text `write` appends to the std::string it is handed, without changing what
    // the string held before.
    template <class Write> void addWritten(JSONToken::Kind kind, Write&& write)
    {
        std::forward<Write>(write)(list_.texts_);
        addOwn(kind);
    }

    JSONTokenList finish() &&;

private:
    // A token whose text is what `texts_` gained since the token before.
    void addOwn(JSONToken::Kind kind);

    JSONTokenList list_;
};

}  // namespace vellumbry

template <> struct std::hash<vellumbry::JSONToken> {
    std::size_t operator()(const vellumbry::JSONToken& token) const { return token.hash(); }
};
