#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vellumbry::Insomnia {

// Why a file could not be imported as an Insomnia export; what() is the sentence shown to the user.
class ImportError : public std::runtime_error {
public:
    enum class Kind {
        oldFormat, // payload: the export format number, rounded
        unknownType, // payload: the kind of a v5 type tag (the tag's text before its first "/")
        notAnExport,
    };

    static ImportError oldFormat(std::int64_t format);
    static ImportError unknownType(std::string kind);
    static ImportError notAnExport();

    Kind kind() const { return kind_; }
    std::int64_t format() const { return format_; }
    const std::string& typeKind() const { return typeKind_; }

    friend bool operator==(const ImportError& a, const ImportError& b)
    {
        return a.kind_ == b.kind_ && a.format_ == b.format_ && a.typeKind_ == b.typeKind_;
    }

private:
    ImportError(Kind kind, std::int64_t format, std::string typeKind);

    Kind kind_;
    std::int64_t format_ = 0;
    std::string typeKind_;
};

} // namespace vellumbry::Insomnia
