#include "model/JSONToken.h"

#include <array>
#include <functional>

namespace vellumbry {

namespace {

// The texts tokens share instead of keeping a copy; 0 stands for a text of the list's own.
constexpr std::string_view sharedTexts[] = { {}, "[", "]", "{", "}", "[]", "{}", ",", ": ", "true", "false", "null" };

// A line break and the indentation of levels 0 to sharedLevels, each a start of this one text,
// shared from code firstLevel + level on.
constexpr unsigned firstLevel = 16;
constexpr int sharedLevels = 1024;
constexpr auto indentationText = [] {
    std::array<char, 1 + 2 * sharedLevels> text {};
    text.fill(' ');
    text.front() = '\n';
    return text;
}();
constexpr std::string_view indentation(indentationText.data(), indentationText.size());

unsigned sharedCode(std::string_view text)
{
    if (!text.empty() && text.front() == '\n') {
        if (text.size() % 2 == 0 || text.size() > indentation.size() || text != indentation.substr(0, text.size()))
            return 0;
        return firstLevel + static_cast<unsigned>(text.size() / 2);
    }
    for (unsigned code = 1; code < std::size(sharedTexts); ++code) {
        if (text == sharedTexts[code])
            return code;
    }
    return 0;
}

}  // namespace

std::size_t JSONToken::hash() const
{
    const std::size_t seed = std::hash<int> {}(static_cast<int>(kind));
    return seed ^ (std::hash<std::string_view> {}(text) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

JSONTokenList::JSONTokenList(std::initializer_list<JSONToken> tokens)
{
    Builder builder(tokens.size());
    for (const JSONToken& token : tokens)
        builder.add(token);
    *this = std::move(builder).finish();
}

JSONToken JSONTokenList::operator[](std::size_t index) const
{
    return { static_cast<JSONToken::Kind>(pieces_[index].kind), textOf(index) };
}

std::string_view JSONTokenList::textOf(std::size_t index) const
{
    const Piece piece = pieces_[index];
    if (piece.shared >= firstLevel)
        return indentation.substr(0, 1 + 2 * (piece.shared - firstLevel));
    if (piece.shared != 0)
        return sharedTexts[piece.shared];
    const std::size_t start = index == 0 ? 0 : pieces_[index - 1].end;
    return std::string_view(texts_).substr(start, piece.end - start);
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

void JSONTokenList::Builder::add(JSONToken token)
{
    const unsigned shared = sharedCode(token.text);
    if (shared == 0) {
        list_.texts_.append(token.text);
        addOwn(token.kind);
        return;
    }
    list_.pieces_.push_back({ static_cast<std::uint64_t>(token.kind), shared, list_.texts_.size() });
}

void JSONTokenList::Builder::addSpace(int level)
{
    if (level <= sharedLevels) {
        list_.pieces_.push_back({ static_cast<std::uint64_t>(JSONToken::Kind::space),
            firstLevel + static_cast<unsigned>(level), list_.texts_.size() });
        return;
    }
    list_.texts_.push_back('\n');
    list_.texts_.append(static_cast<std::size_t>(level) * 2, ' ');
    addOwn(JSONToken::Kind::space);
}

void JSONTokenList::Builder::addOwn(JSONToken::Kind kind)
{
    list_.pieces_.push_back({ static_cast<std::uint64_t>(kind), 0, list_.texts_.size() });
}

JSONTokenList JSONTokenList::Builder::finish() &&
{
    return std::move(list_);
}

}  // namespace vellumbry
