#pragma once

#include "model/Assertion.h"
#include "model/Body.h"
#include "model/MCPSettings.h"
#include "model/RequestRows.h"
#include "model/RequestSettings.h"
#include "model/WSMessage.h"
#include "storage/OpenCollectionBlocks.h"

// The blocks only request item files hold: parameters, assertions, bodies, WebSocket messages,
// the MCP block and the settings.
namespace vellumbry::OpenCollection {

std::vector<Param> readParams(const Tree* tree);
Param readParam(const Tree* tree);
std::optional<Tree> writeParams(const std::vector<Param>& params);

Assertion readAssertion(const Tree* tree);
Tree writeAssertion(const Assertion& assertion);

// For a sequence of variants, the `key` member of the first selected mapping (else of the first
// element); any other value as it is.
const Tree* selectedVariant(const Tree* tree, std::string_view key);

Body readBody(const Tree* tree);
std::optional<Tree> writeBody(const Body& body);
MultipartField readMultipartField(const Tree* tree);
Tree writeMultipartField(const MultipartField& field);

std::vector<WSMessage> readMessages(const Tree* tree);
WSMessage readMessage(const Tree* tree, std::string title, bool selected);
std::optional<Tree> writeMessages(const std::vector<WSMessage>& messages);
Tree writeMessage(const WSMessage& message, std::size_t index);

MCPSettings readMCP(const Tree* tree);
Pairs mcpPairs(const MCPSettings& settings);
const KeySet& mcpKeys();

RequestSettings readSettings(const Tree* tree);
Tree writeSettings(const RequestSettings& settings);

// JSON text of a value given in YAML structure (a mapping for tool arguments or GraphQL variables).
std::string indentedJSON(const Tree& tree);

}  // namespace vellumbry::OpenCollection
