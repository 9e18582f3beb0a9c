#pragma once

#include "model/APIEnvironment.h"
#include "model/APIRequest.h"
#include "model/RequestDefaults.h"
#include "storage/BruTokenizer.h"

#include <optional>
#include <string>
#include <string_view>

// The readers of .bru collections, which open read-only. Lenient like the tokenizer: only a
// request of a kind this program does not handle gives nothing.
namespace vellumbry::Bru {

// What "collection.bru" or "folder.bru" gives.
struct FolderFile {
    std::optional<std::string> name;
    std::optional<double> seq;
    RequestDefaults defaults;
    std::string docs;
    // Post-response variables, which the model has no field for: the "set-variable" actions the
    // YAML format gives them, for the folder's or collection's source.
    std::optional<Tree> actions;

    friend bool operator==(const FolderFile&, const FolderFile&) = default;
};

// What the model has no field for (post-response variables, descriptions of assertions and body
// rows) goes into the request's source, in the form the YAML format gives it, so that converting
// the collection writes it along; `unused`, when given, gets the names of those parts.
std::optional<APIRequest> readRequest(
    std::string_view text, const std::string& id, std::vector<std::string>* unused = nullptr);
FolderFile readFolder(std::string_view text);
APIEnvironment readEnvironment(std::string_view text, const std::string& fileName);

Auth auth(const std::optional<std::string>& mode, const std::vector<Block>& blocks);
Body body(std::string_view mode, const std::vector<Block>& blocks);
WSMessage message(const Block& block);
Assertion assertion(const Pair& row);
MultipartField multipartField(const Pair& row);
std::optional<FileVariant> fileVariant(const Pair& row);

}  // namespace vellumbry::Bru
