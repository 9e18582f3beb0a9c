#pragma once

#include "model/APIRequest.h"
#include "model/Auth.h"
#include "model/RequestRows.h"
#include "model/Scripts.h"
#include "model/Tree.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One Postman request item to a request, and the auth blocks and event lists that collections
// and folders carry as well. Texts are copied as written: {{name}} references stay for sending.
namespace vellumbry::Postman {

// The item's `request` value (a URL text or a request object) with the item's name, and the
// whole item for its `event` list. Appends a note for auth that is not imported, and one for an
// Authorization header signed for an earlier send (Digest, AWS Signature, OAuth 1.0).
APIRequest request(const Tree& value, const std::string& name, const Tree& item, std::vector<std::string>& notes);

// A `url` value to the URL text: a text as written, an object's non-empty `raw`, or else the
// text put together from protocol, host, port, path and enabled query rows, without encoding.
std::string urlText(const Tree* url);

std::optional<KeyValue> header(const Tree& element);
std::optional<Param> queryParam(const Tree& element);

// Sets the request's body from a `body` value; a "graphql" body makes a GraphQL request. The
// mode of a raw body follows its language and the request's Content-Type header, so the headers
// must be read first. An empty raw text or form leaves no body, as Postman then sends none; a
// file body without a file stays a file body with an empty path.
void body(const Tree* value, APIRequest& request);

KeyValue formRow(std::string name, const Tree& element);
std::optional<MultipartField> multipartField(const Tree& element);

// A Postman auth block of a collection, folder or request (named `owner` in the note). Nothing
// when the block names no type. OAuth 2.0 that holds an access token gives the auth that sends
// it; a type that is not imported, or OAuth 2.0 without a token, gives No Auth and one note.
std::optional<Auth> auth(const Tree* block, std::string_view owner, std::vector<std::string>& notes);
// One parameter of an auth block: from its list of key/value rows or from its object.
std::string authParam(const Tree& block, std::string_view name, std::string_view type);

// The enabled "prerequest" and "test" events of an `event` list; a later event of one kind
// replaces an earlier one.
Scripts scripts(const Tree* events);

} // namespace vellumbry::Postman
