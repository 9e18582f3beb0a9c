/*
 * Turns the JSON answer to a tool call, a resource read or a prompt request into one shape. The
 * three kinds keep their content under different keys, so blocks tries the keys in turn; fromJSON
 * then adds the flags and optional values and keeps a copy of the whole answer.
 */
#include "mcp/MCPResult.h"

#include "mcp/MCPMember.h"
#include "model/FieldCoding.h"

namespace vellumbry {

namespace {

const Tree::Array* arrayMember(const Tree& json, std::string_view key)
{
    const Tree* member = json[key];
    return member ? member->arrayValue() : nullptr;
}

std::vector<MCPContent> blocks(const Tree& json)
{
    std::vector<MCPContent> content;
    // The first key that holds an array wins, even an empty one: with "content": [] a filled
    // "contents" is not looked at.
    if (const Tree::Array* elements = arrayMember(json, "content")) {
        for (const Tree& element : *elements)
            content.push_back(MCPContent::fromJSON(element));
        return content;
    }
    // A resources/read answer.
    if (const Tree::Array* elements = arrayMember(json, "contents")) {
        for (const Tree& element : *elements)
            content.push_back(MCPContent::fromJSON(element));
        return content;
    }
    // A prompts/get answer.
    if (const Tree::Array* messages = arrayMember(json, "messages")) {
        for (const Tree& message : *messages) {
            std::vector<MCPContent> some = MCPContent::messageBlocks(message);
            content.insert(content.end(), std::make_move_iterator(some.begin()), std::make_move_iterator(some.end()));
        }
    }
    return content;
}

} // namespace

MCPResult MCPResult::fromJSON(const Tree& json)
{
    MCPResult result;
    result.content = blocks(json);
    const Tree* isError = json["isError"];
    result.isError = isError && isError->boolValue() == true;
    result.structured = mcpmember::any(json, "structuredContent");
    // An input_required answer without requests still gets an empty object, so the presence of
    // inputRequests is enough to recognise the state.
    if (mcpmember::text(json, "resultType") == "input_required")
        result.inputRequests = mcpmember::any(json, "inputRequests").value_or(Tree::object({}));
    result.raw = json;
    return result;
}

std::size_t MCPResult::hash() const
{
    return fieldcoding::Hasher()
        .list(content)
        .flag(isError)
        .tree(structured)
        .tree(inputRequests)
        .mix(raw.hash())
        .result();
}

} // namespace vellumbry
