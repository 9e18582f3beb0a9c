#pragma once

#include <stdexcept>
#include <string>

namespace vellumbry {

// The storage layer's own refusals; what() is the sentence shown to the user.
class CollectionError : public std::runtime_error {
public:
    enum class Kind { exists, notACollection, readOnly, linkOutside, changedOnDisk, deletedOnDisk };

    static CollectionError exists(std::string folderName);
    static CollectionError notACollection();
    static CollectionError readOnly();
    // A save would write through a symbolic link (the file's, or a folder's on the way) whose
    // target lies outside the collection folder; the payload is the file's relative path.
    static CollectionError linkOutside(std::string relativePath);
    // A write found the file no longer as the app last read or wrote it: another program changed
    // it, put a file where the app saw none, or deleted it. The payload is the relative path.
    static CollectionError changedOnDisk(std::string relativePath);
    static CollectionError deletedOnDisk(std::string relativePath);

    Kind kind() const { return kind_; }
    bool isChangeOnDisk() const { return kind_ == Kind::changedOnDisk || kind_ == Kind::deletedOnDisk; }
    // The folder name of `exists`, the relative path of `linkOutside` and of the changes on disk;
    // empty for the other kinds.
    const std::string& name() const { return name_; }

    friend bool operator==(const CollectionError& a, const CollectionError& b)
    {
        return a.kind_ == b.kind_ && a.name_ == b.name_;
    }

private:
    CollectionError(Kind kind, std::string name, const std::string& message);

    Kind kind_;
    std::string name_;
};

}  // namespace vellumbry
