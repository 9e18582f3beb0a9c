#pragma once

#include "model/RawValue.h"

#include <array>
#include <string_view>

namespace vellumbry {

// How a collection is stored. Only openCollection (a folder of OpenCollection YAML files) may be
// written; bru (a folder of .bru files) and bundle (a whole collection in one YAML file) are
// read-only.
enum class CollectionFormat { openCollection, bru, bundle };

std::string_view rawValue(CollectionFormat format);  // "openCollection", "bru", "bundle"
template <> struct EnumCases<CollectionFormat> {
    static constexpr std::array all { CollectionFormat::openCollection, CollectionFormat::bru,
        CollectionFormat::bundle };
};

}  // namespace vellumbry
