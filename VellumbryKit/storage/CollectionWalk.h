#pragma once

#include "model/APIEnvironment.h"
#include "model/APICollection.h"
#include "storage/CollectionPaths.h"
#include "storage/FileStamps.h"

#include <string>
#include <vector>

// The walk of a collection folder: its directories become folders, its request files requests,
// the files of environments/ environments. A file that does not read adds its problem line and
// the walk goes on. With stamps, every directory listed and every file read is stamped into them.
namespace vellumbry::CollectionFiles {

// The walk of one directory (the empty text for the top): folders first, then requests, each in
// item order.
std::vector<CollectionItem> readItems(
    const Path& root, const std::string& directory, std::vector<std::string>& problems, FileStamps* stamps = nullptr);
std::vector<APIEnvironment> readEnvironments(
    const Path& root, std::vector<std::string>& problems, FileStamps* stamps = nullptr);

} // namespace vellumbry::CollectionFiles
