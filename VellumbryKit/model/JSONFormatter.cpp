#include "model/JSONFormatter.h"

#include "model/JSONNumber.h"
#include "model/JSONOut.h"
#include "model/JSONPrettyReader.h"

#include <functional>

namespace vellumbry {

std::size_t JSONToken::hash() const
{
    const std::size_t seed = std::hash<int> {}(static_cast<int>(kind));
    return seed ^ (std::hash<std::string> {}(text) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

namespace JSONFormatter {

namespace {

void emitSpace(std::vector<JSONToken>& tokens, int level)
{
    JSONToken& token = tokens.emplace_back();
    token.kind = JSONToken::Kind::space;
    token.text.assign(static_cast<std::size_t>(level) * 2 + 1, ' ');
    token.text.front() = '\n';
}

// Made in place: a list of millions of tokens is mostly these and spaces.
void emitText(std::vector<JSONToken>& tokens, JSONToken::Kind kind, std::string_view text)
{
    JSONToken& token = tokens.emplace_back();
    token.kind = kind;
    token.text.assign(text);
}

void emitPunctuation(std::vector<JSONToken>& tokens, std::string_view text)
{
    emitText(tokens, JSONToken::Kind::punctuation, text);
}

// The number of tokens emit gives, so the list is allocated once: a response body of some
// megabytes makes millions of tokens.
std::size_t tokenCount(const Tree& value)
{
    const Tree::Kind kind = value.kind();
    if (kind == Tree::Kind::array && !value.arrayValue()->empty()) {
        const Tree::Array* elements = value.arrayValue();
        std::size_t count = 2 + 2 * elements->size();  // brackets, a space before each and the last
        for (const Tree& element : *elements)
            count += tokenCount(element);
        return count;
    }
    if (kind == Tree::Kind::object && !value.pairs()->empty()) {
        const Tree::Object* members = value.pairs();
        std::size_t count = 2 + 4 * members->size();  // braces, space, key and ": " each, the last space
        for (const Tree::Pair& member : *members)
            count += tokenCount(member.value);
        return count;
    }
    return 1;
}

void emit(const Tree& value, int level, std::vector<JSONToken>& tokens)
{
    switch (value.kind()) {
    case Tree::Kind::string:
        tokens.push_back({ JSONToken::Kind::string, JSONOut::escape(*value.stringValue()) });
        return;
    case Tree::Kind::number: {
        std::string text;
        appendJSONNumber(text, *value.numberLiteral());
        // A number JSON cannot hold is written as null, and shown as what it is then.
        const JSONToken::Kind kind = text == "null" ? JSONToken::Kind::literal : JSONToken::Kind::number;
        tokens.push_back({ kind, std::move(text) });
        return;
    }
    case Tree::Kind::boolean:
        tokens.push_back({ JSONToken::Kind::literal, *value.boolValue() ? "true" : "false" });
        return;
    case Tree::Kind::null:
        tokens.push_back({ JSONToken::Kind::literal, "null" });
        return;
    case Tree::Kind::array: {
        const Tree::Array& elements = *value.arrayValue();
        if (elements.empty()) {
            emitPunctuation(tokens, "[]");
            return;
        }
        emitPunctuation(tokens, "[");
        for (std::size_t index = 0; index < elements.size(); ++index) {
            emitSpace(tokens, level + 1);
            emit(elements[index], level + 1, tokens);
            if (index + 1 < elements.size())
                emitPunctuation(tokens, ",");
        }
        emitSpace(tokens, level);
        emitPunctuation(tokens, "]");
        return;
    }
    case Tree::Kind::object: {
        const Tree::Object& members = *value.pairs();
        if (members.empty()) {
            emitPunctuation(tokens, "{}");
            return;
        }
        emitPunctuation(tokens, "{");
        for (std::size_t index = 0; index < members.size(); ++index) {
            emitSpace(tokens, level + 1);
            tokens.push_back({ JSONToken::Kind::key, JSONOut::escape(members[index].key) });
            emitPunctuation(tokens, ": ");
            emit(members[index].value, level + 1, tokens);
            if (index + 1 < members.size())
                emitPunctuation(tokens, ",");
        }
        emitSpace(tokens, level);
        emitPunctuation(tokens, "}");
        return;
    }
    }
}

// The pieces of the indented form as tokens, straight from the text.
class TokenSink {
public:
    explicit TokenSink(std::vector<JSONToken>& tokens)
        : tokens_(tokens)
    {
    }

    void punctuation(std::string_view text) { emitPunctuation(tokens_, text); }
    bool newLine(int level)
    {
        emitSpace(tokens_, level);
        return true;
    }
    void literal(std::string_view text) { emitText(tokens_, JSONToken::Kind::literal, text); }
    void number(std::string_view text) { emitText(tokens_, JSONToken::Kind::number, text); }
    void string(std::string_view decoded, bool key)
    {
        JSONToken& token = tokens_.emplace_back();
        token.kind = key ? JSONToken::Kind::key : JSONToken::Kind::string;
        token.text.reserve(decoded.size() + 2);
        JSONOut::appendEscaped(token.text, decoded);
    }

private:
    std::vector<JSONToken>& tokens_;
};

// At least as many tokens as the text's indented form has when it is JSON, from its commas,
// colons and brackets outside strings, so that the list is allocated once: a response body of
// some megabytes makes millions of tokens. Each of n members or elements of a container brings
// a space, and a key and ": " if it is a member; the n - 1 commas between them, the brackets and
// the last space come once; a value that is no container is one token.
std::size_t tokenBound(std::string_view json)
{
    const auto* cursor = reinterpret_cast<const unsigned char*>(json.data());
    const auto* const end = cursor + json.size();
    std::size_t commas = 0;
    std::size_t colons = 0;
    std::size_t containers = 0;
    bool sawNonASCII = false;
    while (cursor != end) {
        switch (*cursor++) {
        case ',':
            ++commas;
            break;
        case ':':
            ++colons;
            break;
        case '[':
        case '{':
            ++containers;
            break;
        case '"':
            // To the closing quotation mark, past escaped ones.
            while ((cursor = json::findQuoteOrBackslash(cursor, end, sawNonASCII)) != end && *cursor == '\\')
                cursor = end - cursor >= 2 ? cursor + 2 : end;
            if (cursor != end)
                ++cursor;
            break;
        default:
            break;
        }
    }
    return 3 * commas + 2 * colons + 5 * containers + 1;
}

}  // namespace

std::vector<JSONToken> tokens(const Tree& value)
{
    std::vector<JSONToken> result;
    result.reserve(tokenCount(value));
    emit(value, 0, result);
    return result;
}

std::optional<std::vector<JSONToken>> tokens(std::string_view json)
{
    std::vector<JSONToken> result;
    result.reserve(tokenBound(json));
    TokenSink sink(result);
    // Not JSON: the caller shows the text some other way.
    if (!json::PrettyReader(json, sink).read())
        return std::nullopt;
    return result;
}

std::optional<std::string> format(std::string_view json)
{
    try {
        return Tree::parseJSON(json).jsonString(true);
    } catch (const ParseError&) {
        return std::nullopt;
    }
}

}  // namespace JSONFormatter

}  // namespace vellumbry
