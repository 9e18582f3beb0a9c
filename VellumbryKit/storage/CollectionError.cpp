/*
 * Builds the storage layer's refusals. Each factory fixes the kind, composes the sentence that
 * what() returns and passes on the folder name or path concerned, which callers get back from
 * name(). The constructor is private, so new refusals need a factory of their own.
 */
#include "storage/CollectionError.h"

#include <utility>

namespace vellumbry {

// Equality looks at kind and name but not at the message, so rewording a sentence leaves
// comparisons unaffected.
CollectionError::CollectionError(Kind kind, std::string name, const std::string& message)
    : std::runtime_error(message), kind_(kind), name_(std::move(name))
{
}

CollectionError CollectionError::exists(std::string folderName)
{
    // The message is composed before the name is moved from: exists("API") gives “API” already
    // exists, and name() still returns "API".
    const std::string message = "“" + folderName + "” already exists. Choose another name.";
    return CollectionError(Kind::exists, std::move(folderName), message);
}

CollectionError CollectionError::notACollection()
{
    return CollectionError(
        Kind::notACollection, {}, "This folder has no opencollection.yml or bruno.json, so it isn’t a collection yet.");
}

CollectionError CollectionError::readOnly()
{
    return CollectionError(Kind::readOnly, {},
        "Vellumbry reads this collection but doesn’t change it (it’s .bru files, or one bundled opencollection.yml). "
        "Convert it to OpenCollection YAML files to edit it.");
}

CollectionError CollectionError::linkOutside(std::string relativePath)
{
    const std::string message = "“" + relativePath
        + "” is a link to a place outside the collection folder, so Vellumbry doesn’t save through it. Replace the "
          "link with the file itself to edit it here.";
    return CollectionError(Kind::linkOutside, std::move(relativePath), message);
}

CollectionError CollectionError::changedOnDisk(std::string relativePath)
{
    const std::string message = "“" + relativePath
        + "” changed on disk since Vellumbry read it, so Vellumbry left it as it is. It shows the file’s version now.";
    return CollectionError(Kind::changedOnDisk, std::move(relativePath), message);
}

CollectionError CollectionError::deletedOnDisk(std::string relativePath)
{
    const std::string message
        = "“" + relativePath + "” was deleted outside Vellumbry, so Vellumbry didn’t make it again.";
    // Kept apart from changedOnDisk for its wording; isChangeOnDisk() is true for both.
    return CollectionError(Kind::deletedOnDisk, std::move(relativePath), message);
}

}  // namespace vellumbry
