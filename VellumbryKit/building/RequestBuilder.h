#pragma once

#include "building/DraftRequest.h"
#include "building/Interpolator.h"
#include "building/PreparedRequest.h"
#include "building/SendContext.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry {

// Turns a draft into the request that leaves the app: every reference resolved, parameters in
// the URL, auth and default headers added, the body encoded. Pure functions; throws BuildError.
struct RequestBuilder {
    using Layers = std::vector<VariableScope::Layer>;

    static constexpr std::string_view userAgent = "Vellumbry/1.0";

    // The request's own auth unless it inherits; then the innermost folder's that neither
    // inherits nor is none, then the collection's, then none.
    static Auth effectiveAuth(const APIRequest& request, const APICollection& collection);
    // Runtime values, the request's variables, the folders' (innermost first), the environment,
    // the collection's variables, the secrets.
    static Layers variableLayers(const APIRequest& request, const APICollection& collection, const SendContext& context);

    static PreparedRequest build(const DraftRequest& draft, const Layers& layers, const SendContext& context);
    static PreparedRequest prepare(const APIRequest& request, const APICollection& collection, const SendContext& context);

    static bool hasHeader(std::string_view name, const std::vector<Header>& headers);
    // An absolute path as it is, "~/" in the home folder, anything else inside `root` (or the
    // current folder without one).
    static std::filesystem::path fileURL(std::string_view path, const std::optional<std::filesystem::path>& root);
    static std::string mimeType(const std::filesystem::path& file);
    // The bytes of a body's file, or none when it can't be read or may not be: an absolute or
    // "~/" path must be a file the user picked; any other path must stay inside the collection
    // folder (no ".." or symbolic link out of it). Only regular files are read.
    static std::optional<std::string> readBodyFile(std::string_view path, const SendContext& context);
    // A body file path named outside any collection folder: absolute, or in the home folder.
    static bool isOutsidePath(std::string_view path);
    // An absolute or "~/" path that names no file of `context.pickedFiles`.
    static bool isUnchosen(std::string_view path, const SendContext& context);
    // The files outside the collection folder that the draft's body names by a path written out
    // (absolute or "~/", no reference in it), exist as regular files and were never chosen: the
    // ones the app asks about before it sends them. Paths as written, each once, in body order.
    static std::vector<std::string> unchosenFiles(const DraftRequest& draft, const SendContext& context);
};

}  // namespace vellumbry
