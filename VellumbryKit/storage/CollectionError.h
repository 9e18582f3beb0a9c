#pragma once

#include <stdexcept>
#include <string>

namespace vellumbry {

// The storage layer's own refusals; what() is the sentence shown to the user.
class CollectionError : public std::runtime_error {
public:
    enum class Kind { exists, notACollection, readOnly };

    static CollectionError exists(std::string folderName);
    static CollectionError notACollection();
    static CollectionError readOnly();

    Kind kind() const { return kind_; }
    // The folder name of `exists`; empty for the other kinds.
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
