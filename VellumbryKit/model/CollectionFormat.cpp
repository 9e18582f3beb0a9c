/*
 * Gives each storage format a fixed text name, and an empty view for a number that is no
 * enumerator.
 */
#include "model/CollectionFormat.h"

namespace vellumbry {

std::string_view rawValue(CollectionFormat format)
{
    switch (format) {
    case CollectionFormat::openCollection:
        return "openCollection";
    case CollectionFormat::bru:
        return "bru";
    case CollectionFormat::bundle:
        return "bundle";
    }
    return {};
}

}  // namespace vellumbry
