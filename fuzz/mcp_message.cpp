// Reads any bytes as an MCP server message and runs every reader over it: the readers never
// fail, the log summary and the header functions hold for any answer, and a header value never
// carries a control character.

#include "mcp/MCPContent.h"
#include "mcp/MCPError.h"
#include "mcp/MCPForm.h"
#include "mcp/MCPHeaders.h"
#include "mcp/MCPLogEntry.h"
#include "mcp/MCPPrompt.h"
#include "mcp/MCPResource.h"
#include "mcp/MCPResult.h"
#include "mcp/MCPTool.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace vellumbry;

namespace {

void readEverything(const Tree& value)
{
    const MCPTool tool = MCPTool::fromJSON(value);
    (void)tool.hintLabels();
    (void)MCPHeaders::annotationProblem(tool.inputSchema);
    for (const Header& header : MCPHeaders::paramHeaders(tool.inputSchema, value["arguments"])) {
        if (!MCPHeaders::isPlainValue(header.value))
            std::abort();
    }
    const std::vector<MCPField> fields = MCPForm::fields(tool.inputSchema);
    const std::string skeleton = MCPForm::requiredSkeleton(tool.inputSchema);
    for (const MCPField& field : fields) {
        const std::string shown = MCPForm::value(field, skeleton);
        // A value shown by the form and typed back must leave arguments that still parse.
        if (const auto written = MCPForm::setting(field, shown, skeleton))
            (void)MCPForm::parseArguments(*written);
    }
    (void)MCPResource::fromJSON(value);
    (void)MCPPrompt::fromJSON(value);
    (void)MCPResult::fromJSON(value);
    (void)MCPError::fromJSON(value).errorDescription();
    (void)MCPLogEntry::summarize(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Tree message;
    try {
        message = Tree::parseJSONData(bytes);
    } catch (const ParseError&) {
        if (!MCPHeaders::isPlainValue(MCPHeaders::encodedValue(bytes)))
            std::abort();
        return 0;
    }
    readEverything(message);
    if (const Tree* result = message["result"]) {
        readEverything(*result);
        for (const char* list : { "tools", "resources", "prompts", "content", "contents", "messages" }) {
            const Tree* items = (*result)[list];
            if (const Tree::Array* elements = items ? items->arrayValue() : nullptr) {
                for (const Tree& element : *elements)
                    readEverything(element);
            }
        }
    }
    if (const Tree* error = message["error"])
        (void)MCPError::fromJSON(*error).errorDescription();
    return 0;
}
