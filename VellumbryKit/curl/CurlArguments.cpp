/*
 * Turns single command arguments into header rows, body parts and multipart fields. The functions
 * share no state and copy what they keep out of the views they are given. Form arguments are read
 * with a moving view: readFormValue takes a value off its front and leaves it empty or at a ";",
 * which is what the attribute loop in formField relies on.
 */
#include "curl/CurlArguments.h"

#include "base/ASCIIText.h"
#include "building/TextRules.h"

#include <algorithm>

namespace vellumbry::Curl {

std::string DataPart::literalText() const
{
    switch (kind) {
    case Kind::text:
        return text;
    case Kind::file:
        return "@" + text;
    case Kind::encodedFile:
        // Without a name this is "@" and the text, the same as for a plain file.
        return name.value_or("") + "@" + text;
    }
    return text;
}

void appendHeader(std::string_view line, std::vector<KeyValue>& rows)
{
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
        const std::string_view name = text::trimWhitespace(line.substr(0, colon));
        const std::string_view value = text::trimWhitespace(line.substr(colon + 1));
        // A colon with nothing but white space on either side adds no row.
        if (!name.empty() && !value.empty())
            rows.emplace_back(std::string(name), std::string(value));
        return;
    }
    // Without a colon, only a closing ";" makes a row, with an empty value: "X-Note;" gives
    // "X-Note" and "".
    if (line.empty() || line.back() != ';')
        return;
    const std::string_view name = text::trimWhitespace(line.substr(0, line.size() - 1));
    if (!name.empty())
        rows.emplace_back(std::string(name), std::string());
}

std::string formEncoded(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Unsigned, so that bytes from 0x80 up index the hex table correctly: 0xC3 becomes "%C3".
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
        if (unreserved) {
            out.push_back(c);
        } else if (byte == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 0x0F]);
        }
    }
    return out;
}

DataPart urlencodedPart(std::string_view argument)
{
    // Whichever mark comes first decides: "a=b@c" is text, while "a@b=c" names the file "b=c".
    const std::size_t mark = argument.find_first_of("=@");
    if (mark == std::string_view::npos)
        return DataPart::plain(formEncoded(argument));
    const std::string_view before = argument.substr(0, mark);
    const std::string_view after = argument.substr(mark + 1);
    if (argument[mark] == '@') {
        std::optional<std::string> name;
        if (!before.empty())
            name = std::string(before);
        return DataPart::encodedFile(std::move(name), std::string(after));
    }
    if (before.empty())
        return DataPart::plain(formEncoded(after));
    // Only the value is encoded; the name passes through as given, so "a=b c" gives "a=b+c".
    return DataPart::plain(std::string(before) + "=" + formEncoded(after));
}

namespace {

// Reads one attribute value of a form argument and consumes it: a double-quoted value with
// \" and \\ escapes (anything after the closing quote up to ";" is skipped), or plain text
// up to the next ";".
std::string readFormValue(std::string_view& rest)
{
    if (rest.empty())
        return {};
    if (rest.front() != '"') {
        const std::size_t end = rest.find(';');
        const std::string value(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        return value;
    }
    std::string value;
    std::size_t i = 1;
    for (; i < rest.size() && rest[i] != '"'; ++i) {
        // A backslash before any other character is kept as part of the value.
        if (rest[i] == '\\' && i + 1 < rest.size() && (rest[i + 1] == '"' || rest[i + 1] == '\\'))
            ++i;
        value.push_back(rest[i]);
    }
    // The search starts at the closing quote, so a ";" inside the quotes doesn't end the value.
    // With no closing quote, everything is consumed.
    const std::size_t end = rest.find(';', std::min(i, rest.size()));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    return value;
}

}  // namespace

MultipartField formField(std::string_view argument, bool isString)
{
    const std::size_t equals = argument.find('=');
    MultipartField field;
    // With no "=", the whole argument is the name and the value is empty.
    field.name = std::string(argument.substr(0, equals));
    std::string_view rest = equals == std::string_view::npos ? std::string_view() : argument.substr(equals + 1);
    // A string field is taken verbatim: "@", "<", quotes and ";" have no meaning in it.
    if (isString) {
        field.value = std::string(rest);
        return field;
    }
    const bool isFile = !rest.empty() && (rest.front() == '@' || rest.front() == '<');
    const bool asText = isFile && rest.front() == '<';
    if (isFile)
        rest.remove_prefix(1);

    std::string value = readFormValue(rest);
    std::optional<std::string> contentType;
    std::optional<std::string> fileName;
    // Each pass removes at least the ";", so the loop ends.
    while (!rest.empty() && rest.front() == ';') {
        rest.remove_prefix(1);
        while (!rest.empty() && rest.front() == ' ')
            rest.remove_prefix(1);
        if (startsWithASCIICaseless(rest, "type=")) {
            rest.remove_prefix(5);
            contentType = readFormValue(rest);
        } else if (startsWithASCIICaseless(rest, "filename=")) {
            rest.remove_prefix(9);
            fileName = readFormValue(rest);
        } else if (startsWithASCIICaseless(rest, "headers=") || startsWithASCIICaseless(rest, "encoder=")) {
            // Both prefixes are eight characters long. The value is read only to move past it.
            rest.remove_prefix(8);
            readFormValue(rest);
        } else {
            const std::string other = readFormValue(rest);
            // In a text field an unknown attribute belongs to the value: "a=x;y" gives "x;y".
            // After a file it is dropped.
            if (!isFile)
                value += ";" + other;
        }
    }

    field.contentType = std::move(contentType);
    if (!isFile) {
        field.value = std::move(value);
        return field;
    }
    field.isFile = true;
    field.files = { std::move(value) };
    field.fileName = std::move(fileName);
    if (asText)
        field.asText = true;
    return field;
}

}  // namespace vellumbry::Curl
