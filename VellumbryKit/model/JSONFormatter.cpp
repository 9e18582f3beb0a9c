#include "model/JSONFormatter.h"

#include "model/JSONNumber.h"
#include "model/JSONOut.h"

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

void emitPunctuation(std::vector<JSONToken>& tokens, std::string_view text)
{
    tokens.push_back({ JSONToken::Kind::punctuation, std::string(text) });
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
    try {
        return tokens(Tree::parseJSON(json));
    } catch (const ParseError&) {
        // Not JSON: the caller shows the text some other way; the reason is of no use here.
        return std::nullopt;
    }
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
