#pragma once

#include "model/RequestDefaults.h"

#include <QString>

#include <cstddef>
#include <string>

namespace vellumbry::app {

// The lines of the folder and collection pages, from the collection's values.
namespace SummaryTexts {

// "Gives its requests: 2 headers, Bearer Token, 1 variable, scripts". Pages leave the line out
// for defaults that are empty.
QString defaults(const RequestDefaults& defaults);

// "3 requests · api/users/": every request inside the folder, at any depth.
QString folderCounts(std::size_t requests, const std::string& folderID);

// "12 requests in 3 folders · 2 environments · " and the storage format; plural for every count.
QString collectionCounts(
    std::size_t requests, std::size_t folders, std::size_t environments, const std::string& formatDescription);

} // namespace SummaryTexts

} // namespace vellumbry::app
