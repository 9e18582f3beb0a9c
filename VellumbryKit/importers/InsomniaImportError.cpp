/*
 * Builds the import errors and their user-facing sentences: the named factories pick the kind and
 * its payload, and the constructor turns both into the text.
 */
#include "importers/InsomniaImportError.h"

#include <utility>

namespace vellumbry::Insomnia {

namespace {

std::string describe(ImportError::Kind kind, std::int64_t format, const std::string& typeKind)
{
    switch (kind) {
    case ImportError::Kind::oldFormat:
        return "This is an Insomnia export in format " + std::to_string(format)
            + ". Open it in Insomnia, then export the collection again.";
    case ImportError::Kind::unknownType:
        return "This Insomnia file (" + typeKind + ") has no requests to import. Export the collection itself.";
    case ImportError::Kind::notAnExport:
        return "This isn\u2019t an Insomnia export.";
    }
    // Reached just for a value outside the enumerators, as each named kind returns above.
    return {};
}

} // namespace

// The base class is initialised first, so describe() reads typeKind before it is moved into the
// member.
ImportError::ImportError(Kind kind, std::int64_t format, std::string typeKind)
    : std::runtime_error(describe(kind, format, typeKind))
    , kind_(kind)
    , format_(format)
    , typeKind_(std::move(typeKind))
{
}

ImportError ImportError::oldFormat(std::int64_t format)
{
    return ImportError(Kind::oldFormat, format, {});
}

ImportError ImportError::unknownType(std::string kind)
{
    return ImportError(Kind::unknownType, 0, std::move(kind));
}

ImportError ImportError::notAnExport()
{
    return ImportError(Kind::notAnExport, 0, {});
}

} // namespace vellumbry::Insomnia
