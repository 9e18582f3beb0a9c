#pragma once

#include "importers/InsomniaImportError.h"
#include "model/APICollection.h"
#include "model/Tree.h"

#include <string_view>

// The Insomnia importer: a file exported by Insomnia (the v5 YAML collection, or the older v4
// export in JSON or YAML) as a collection in memory, with notes in its `problems` on what did
// not come across. Nothing is written and nothing is kept between calls.
namespace vellumbry::Insomnia {

// The file's bytes, decoded as UTF-8 (ill-formed sequences become U+FFFD), read as JSON when the
// first character after white space and byte-order marks is "{", else as YAML. Throws
// ImportError, or the reader's ParseError unchanged.
APICollection importData(std::string_view bytes);

// Detection and conversion of a parsed document: a v5 type tag wins, else a v4 export of
// format 4 or later. Throws ImportError.
APICollection importTree(const Tree& document);

// A quick, looser recognition test: a v5 type tag, or "_type" "export" with "resources".
bool canImport(const Tree& document);

} // namespace vellumbry::Insomnia
