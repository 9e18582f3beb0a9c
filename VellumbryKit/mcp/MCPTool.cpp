/*
 * Reads one tool description from JSON and turns its behaviour hints into short labels. fromJSON
 * looks at the annotations early because the title may come from them, and keeps the whole value
 * in raw; hintLabels later works from the stored annotations.
 */
#include "mcp/MCPTool.h"

#include "mcp/MCPMember.h"
#include "model/FieldCoding.h"

#include <array>
#include <string_view>
#include <utility>

namespace vellumbry {

MCPTool MCPTool::fromJSON(const Tree& json)
{
    MCPTool tool;
    tool.name = mcpmember::text(json, "name", "");
    tool.annotations = mcpmember::any(json, "annotations");
    tool.title = mcpmember::text(json, "title");
    // The tool's own title wins; with none, annotations of {"title":"Search"} give Search.
    if (!tool.title && tool.annotations)
        tool.title = mcpmember::text(*tool.annotations, "title");
    tool.description = mcpmember::text(json, "description");
    tool.inputSchema = mcpmember::any(json, "inputSchema").value_or(Tree::object({}));
    tool.raw = json;
    return tool;
}

std::vector<std::string> MCPTool::hintLabels() const
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> hints { {
        { "readOnlyHint", "read only" },
        { "destructiveHint", "destructive" },
        { "idempotentHint", "idempotent" },
        { "openWorldHint", "open world" },
    } };
    std::vector<std::string> labels;
    if (!annotations)
        return labels;
    for (const auto& [key, label] : hints) {
        const Tree* hint = (*annotations)[key];
        // A hint counts when it is boolean true:
        // {"openWorldHint":true,"readOnlyHint":true,"idempotentHint":false} gives "read only",
        // then "open world", in the table's order rather than the JSON's.
        if (hint && hint->boolValue() == true)
            labels.emplace_back(label);
    }
    return labels;
}

std::size_t MCPTool::hash() const
{
    return fieldcoding::Hasher()
        .text(name)
        .optionalText(title)
        .optionalText(description)
        .mix(inputSchema.hash())
        .tree(annotations)
        .mix(raw.hash())
        .result();
}

} // namespace vellumbry
