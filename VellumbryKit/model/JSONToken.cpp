/*
 * Hashes single tokens, and builds and compares whole lists. Both ways of making a list go through
 * Builder, which fills a list of its own and gives it up at the end.
 */
#include "model/JSONToken.h"

#include <functional>

namespace vellumbry {

std::size_t JSONToken::hash() const
{
    const std::size_t seed = std::hash<int> {}(static_cast<int>(kind));
    return seed ^ (std::hash<std::string_view> {}(text) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

JSONTokenList::JSONTokenList(std::initializer_list<JSONToken> tokens)
{
    // Only the token count is reserved; the text buffer grows as texts are appended.
    Builder builder(tokens.size());
    for (const JSONToken& token : tokens)
        builder.add(token);
    *this = std::move(builder).finish();
}

bool operator==(const JSONTokenList& a, const JSONTokenList& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t index = 0; index < a.size(); ++index) {
        if (a[index] != b[index])
            return false;
    }
    return true;
}

JSONTokenList::Builder::Builder(std::size_t tokens, std::size_t textBytes)
{
    list_.pieces_.reserve(tokens);
    list_.texts_.reserve(textBytes);
}

JSONTokenList JSONTokenList::Builder::finish() &&
{
    // Moves the list out, so the builder is spent afterwards.
    return std::move(list_);
}

}  // namespace vellumbry
