#pragma once

#include "model/RequestRows.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry::Curl {

// Readers for the small languages inside curl's option arguments: -H header lines, data
// arguments and -F form fields. None of them opens a file: a file reference stays a path.

// One piece of request data.
struct DataPart {
    enum class Kind {
        text,         // plain data, or the result of URL-encoding
        file,         // @path after --data, --data-ascii, --data-binary or --json
        encodedFile,  // name@path or @path after --data-urlencode or --url-query
    };

    Kind kind = Kind::text;
    std::string text;  // the data, or the path
    std::optional<std::string> name;  // encodedFile only
    // file only: read as --data and --data-ascii read it, without carriage returns and line
    // feeds; --data-binary and --json send a file's bytes as they are.
    bool stripLineBreaks = false;

    static DataPart plain(std::string text) { return { Kind::text, std::move(text), std::nullopt }; }
    static DataPart file(std::string path, bool stripLineBreaks = false)
    {
        return { Kind::file, std::move(path), std::nullopt, stripLineBreaks };
    }
    static DataPart encodedFile(std::optional<std::string> name, std::string path)
    {
        return { Kind::encodedFile, std::move(path), std::move(name) };
    }

    // What the part stands for when parts are joined into one body or query; a file part is
    // "@" and its path, never the file's content.
    std::string literalText() const;

    friend bool operator==(const DataPart&, const DataPart&) = default;
};

// curl's -H forms: "Name: value" appends a row when both sides are non-empty, "Name;" a row
// with an empty value; anything else adds nothing.
void appendHeader(std::string_view line, std::vector<KeyValue>& rows);

// A --data-urlencode or --url-query argument: content, =content, name=content, @path or
// name@path.
DataPart urlencodedPart(std::string_view argument);

// A --form argument (isString off) or a --form-string argument (isString on).
MultipartField formField(std::string_view argument, bool isString);

// Percent-escapes every byte outside the unreserved characters of RFC 3986 and the blank,
// then writes blanks as "+".
std::string formEncoded(std::string_view text);

}  // namespace vellumbry::Curl
