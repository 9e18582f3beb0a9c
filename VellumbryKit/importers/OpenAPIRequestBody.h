#pragma once

#include "importers/OpenAPIExamples.h"
#include "model/APIRequest.h"
#include "model/Tree.h"

#include <string>
#include <string_view>

namespace vellumbry::OpenAPI {

// A media range such as */* or application/*: what a server accepts, not a content type.
bool isMediaRange(std::string_view mediaType);

// A schema of raw bytes: a string of format "binary", or OpenAPI 3.1's contentMediaType without
// a contentEncoding.
bool isBinarySchema(const Tree* schema, const Tree& root);

// A file body of this content type (empty: taken from the file's name when sent) whose file the
// user has yet to choose.
void applyFileBody(std::string contentType, APIRequest& request);

// Fills the request's body from an OpenAPI 3 request body (already resolved): one media type is
// chosen (JSON first, then forms, XML and plain text, then any type that isn't a range), its
// example or an example made from its schema becomes the body, and a Content-Type header is added
// for media types that the body's mode doesn't already say. Uploads become file fields and file
// bodies without a file; content under a media range is JSON when it is an object or an array,
// and gets no Content-Type.
void applyRequestBody(const Tree& requestBody, APIRequest& request, const Tree& root, ExampleBudget& budget);
void applyRequestBody(const Tree& requestBody, APIRequest& request, const Tree& root);

} // namespace vellumbry::OpenAPI
