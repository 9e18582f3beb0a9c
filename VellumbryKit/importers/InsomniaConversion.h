#pragma once

#include "importers/InsomniaTally.h"
#include "model/APIRequest.h"
#include "model/RequestDefaults.h"
#include "model/RequestRows.h"
#include "model/Tree.h"
#include "model/WSMessage.h"

#include <optional>
#include <string>
#include <vector>

// The conversions both Insomnia readers hand their requests, folders, environment rows and
// WebSocket payloads to. What the two export versions keep in different places (scripts and
// settings) is read by the readers and handed in as plain values. Every text that may hold
// Insomnia template syntax goes through the template conversion.
namespace vellumbry::Insomnia {

// One request node as a request of the given kind (http or websocket). A WebSocket request
// keeps the method GET and gets no body; an HTTP request may become GraphQL from its body.
APIRequest request(const Tree& node, RequestKind kind, const std::optional<std::string>& preRequest,
    const std::optional<std::string>& afterResponse, std::optional<bool> encodeURL,
    const std::optional<std::string>& followRedirects, Tally& tally);

// A folder node's headers, auth (none when it has none), variables and scripts.
RequestDefaults folderDefaults(const Tree& node, const std::optional<std::string>& preRequest,
    const std::optional<std::string>& afterResponse, Tally& tally);

// An environment's or folder's variables: the rows of a non-empty `kvPairData` list, else the
// members of `data` flattened into dotted names.
std::vector<Variable> variables(const Tree* data, const Tree* kvPairData, Tally& tally);

// One element of `kvPairData`. A vault secret comes back flagged secret with an empty value,
// and its name is remembered for the note.
std::optional<Variable> pairVariable(const Tree& node, Tally& tally);

// Appends the members of an object as variables; nested objects give dotted names
// ("a", "a.b", "a.b.c"), lists their compact JSON.
void flattenVariables(const Tree& node, const std::string& prefix, std::vector<Variable>& into, Tally& tally);

// Name/value rows (headers, parameters, form fields); elements without a name are skipped.
std::vector<KeyValue> rows(const Tree* list, Tally& tally);
std::optional<KeyValue> row(const Tree& node, Tally& tally);

// Sets the body of an HTTP request from Insomnia's "body" member (nothing when it is missing);
// a GraphQL mime type makes the request a GraphQL request instead.
void applyBody(const Tree* body, APIRequest& request, Tally& tally);

std::optional<MultipartField> multipartField(const Tree& node, Tally& tally);

// One WebSocket payload as a selected message; nothing without a non-empty value.
std::optional<WSMessage> wsMessage(const Tree& node, Tally& tally);

} // namespace vellumbry::Insomnia
