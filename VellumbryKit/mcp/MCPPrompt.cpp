/*
 * Reads one prompt leniently from JSON and hashes it. Members that are missing or have no scalar
 * text become an empty name or an absent optional, so odd input gives a sparse prompt rather than
 * an error.
 */
#include "mcp/MCPPrompt.h"

#include "mcp/MCPMember.h"
#include "model/FieldCoding.h"

namespace vellumbry {

namespace {

MCPPrompt::Argument readArgument(const Tree& json)
{
    MCPPrompt::Argument argument;
    argument.name = mcpmember::text(json, "name", "");
    argument.description = mcpmember::text(json, "description");
    const Tree* required = json["required"];
    // Only a boolean value of true counts; a missing member or one without a boolean value leaves
    // the argument optional.
    argument.required = required && required->boolValue() == true;
    return argument;
}

} // namespace

MCPPrompt MCPPrompt::fromJSON(const Tree& json)
{
    MCPPrompt prompt;
    prompt.name = mcpmember::text(json, "name", "");
    prompt.title = mcpmember::text(json, "title");
    prompt.description = mcpmember::text(json, "description");
    const Tree* arguments = json["arguments"];
    if (const Tree::Array* elements = arguments ? arguments->arrayValue() : nullptr) {
        // An element that isn't an object still adds an argument, with an empty name.
        for (const Tree& element : *elements)
            prompt.arguments.push_back(readArgument(element));
    }
    return prompt;
}

std::size_t MCPPrompt::Argument::hash() const
{
    return fieldcoding::Hasher().text(name).optionalText(description).flag(required).result();
}

std::size_t MCPPrompt::hash() const
{
    return fieldcoding::Hasher().text(name).optionalText(title).optionalText(description).list(arguments).result();
}

} // namespace vellumbry
