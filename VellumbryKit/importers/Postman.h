#pragma once

#include "model/APICollection.h"
#include "model/APIEnvironment.h"
#include "model/RequestRows.h"
#include "model/Tree.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string_view>

// Postman Collection v2.1 exports and Postman environment exports, read into the collection model.
namespace vellumbry::Postman {

// What is not a Postman file at all; what() is the sentence shown to the user.
class ImportError : public std::runtime_error {
public:
    enum class Kind { notACollection, oldFormat, notAnEnvironment };

    explicit ImportError(Kind kind);
    Kind kind() const { return kind_; }

    friend bool operator==(const ImportError& a, const ImportError& b) { return a.kind_ == b.kind_; }

private:
    Kind kind_;
};

// An object with an `info` whose `schema` names Postman's schema host, or with any `info` and
// an `item` array.
bool isCollection(const Tree& document);

// The file's bytes as a new collection: name, docs, variables, default auth and scripts, and
// the folders and requests in Postman's order, with empty ids and no order numbers. A request
// holds what Postman sends: the body of a GET or HEAD request only where Postman's body pruning
// is off. Notes on auth that does not come across go to `problems`, then one note for the
// bodies left out and one for the saved example responses, which have no place here. Throws
// ParseError for bytes that are not JSON and ImportError for JSON that is not a v2 collection.
APICollection importCollection(std::string_view bytes);

// An object with a `values` array and a `name`, and without `item`.
bool isEnvironment(const Tree& document);

// The file's bytes as one environment. Values of Postman's "secret" type come back flagged
// secret, so the caller stores them in the keyring rather than in the environment file.
// Throws ParseError for bytes that are not JSON and ImportError for any other document.
APIEnvironment importEnvironment(std::string_view bytes);

// One element of an environment's `values`; nothing when it has no `key` text.
std::optional<Variable> environmentVariable(const Tree& element);

} // namespace vellumbry::Postman

template <> struct std::hash<vellumbry::Postman::ImportError> {
    std::size_t operator()(const vellumbry::Postman::ImportError& error) const
    {
        return std::hash<int>()(static_cast<int>(error.kind()));
    }
};
