#pragma once

#include "importers/OpenAPIExamples.h"
#include "model/APIRequest.h"
#include "model/Tree.h"

namespace vellumbry::OpenAPI {

// Fills the request's body from an OpenAPI 3 request body (already resolved): one media type is
// chosen (JSON first, then forms, XML and plain text), its example or an example made from its
// schema becomes the body, and a Content-Type header is added for media types that the body's
// mode doesn't already say.
void applyRequestBody(const Tree& requestBody, APIRequest& request, const Tree& root, ExampleBudget& budget);
void applyRequestBody(const Tree& requestBody, APIRequest& request, const Tree& root);

} // namespace vellumbry::OpenAPI
