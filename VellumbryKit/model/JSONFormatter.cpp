#include "model/JSONFormatter.h"

#include "model/JSONNumber.h"
#include "model/JSONOut.h"
#include "model/JSONPrettyReader.h"

namespace vellumbry {

namespace JSONFormatter {

namespace {

using Kind = JSONToken::Kind;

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

void emitEscaped(JSONTokenList::Builder& tokens, Kind kind, std::string_view text)
{
    tokens.addWritten(kind, [text](std::string& out) { JSONOut::appendEscaped(out, text); });
}

void emit(const Tree& value, int level, JSONTokenList::Builder& tokens)
{
    switch (value.kind()) {
    case Tree::Kind::string:
        emitEscaped(tokens, Kind::string, *value.stringValue());
        return;
    case Tree::Kind::number: {
        std::string text;
        appendJSONNumber(text, *value.numberLiteral());
        // A number JSON cannot hold is written as null, and shown as what it is then.
        tokens.add({ text == "null" ? Kind::literal : Kind::number, text });
        return;
    }
    case Tree::Kind::boolean:
        tokens.add({ Kind::literal, *value.boolValue() ? "true" : "false" });
        return;
    case Tree::Kind::null:
        tokens.add({ Kind::literal, "null" });
        return;
    case Tree::Kind::array: {
        const Tree::Array& elements = *value.arrayValue();
        if (elements.empty()) {
            tokens.add({ Kind::punctuation, "[]" });
            return;
        }
        tokens.add({ Kind::punctuation, "[" });
        for (std::size_t index = 0; index < elements.size(); ++index) {
            tokens.addSpace(level + 1);
            emit(elements[index], level + 1, tokens);
            if (index + 1 < elements.size())
                tokens.add({ Kind::punctuation, "," });
        }
        tokens.addSpace(level);
        tokens.add({ Kind::punctuation, "]" });
        return;
    }
    case Tree::Kind::object: {
        const Tree::Object& members = *value.pairs();
        if (members.empty()) {
            tokens.add({ Kind::punctuation, "{}" });
            return;
        }
        tokens.add({ Kind::punctuation, "{" });
        for (std::size_t index = 0; index < members.size(); ++index) {
            tokens.addSpace(level + 1);
            emitEscaped(tokens, Kind::key, members[index].key);
            tokens.add({ Kind::punctuation, ": " });
            emit(members[index].value, level + 1, tokens);
            if (index + 1 < members.size())
                tokens.add({ Kind::punctuation, "," });
        }
        tokens.addSpace(level);
        tokens.add({ Kind::punctuation, "}" });
        return;
    }
    }
}

// The pieces of the indented form as tokens, straight from the text.
class TokenSink {
public:
    explicit TokenSink(JSONTokenList::Builder& tokens)
        : tokens_(tokens)
    {
    }

    void punctuation(std::string_view text) { tokens_.add({ Kind::punctuation, text }); }
    bool newLine(int level)
    {
        tokens_.addSpace(level);
        return true;
    }
    void literal(std::string_view text) { tokens_.add({ Kind::literal, text }); }
    // A number is never one of the texts tokens share.
    void number(std::string_view text)
    {
        tokens_.addWritten(Kind::number, [text](std::string& out) { out.append(text); });
    }
    void string(std::string_view decoded, bool key) { emitEscaped(tokens_, key ? Kind::key : Kind::string, decoded); }

private:
    JSONTokenList::Builder& tokens_;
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

JSONTokenList tokens(const Tree& value)
{
    JSONTokenList::Builder result(tokenCount(value));
    emit(value, 0, result);
    return std::move(result).finish();
}

std::optional<JSONTokenList> tokens(std::string_view json)
{
    // The texts of keys, strings and numbers are about as long as they are in the text.
    JSONTokenList::Builder result(tokenBound(json), json.size());
    TokenSink sink(result);
    // Not JSON: the caller shows the text some other way.
    if (!json::PrettyReader(json, sink).read())
        return std::nullopt;
    return std::move(result).finish();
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
