/*
 * Joins the bodies of fetched pages into one JSON array or one CSV table. Both exports gather
 * elements through items(), which parses each page and follows the items path to an array; JSON
 * with a blank path takes whole pages instead. CSV then makes two passes: the first flattens every
 * item into a row, the second collects the columns over all rows, since the header must be known
 * before any row is written. When no page has a fitting array, an ExportError is thrown rather
 * than an empty export returned.
 */
#include "tools/PaginationExport.h"

#include "tools/JSONPath.h"
#include "transport/HTTPResponse.h"

#include <algorithm>
#include <set>

namespace vellumbry {

namespace {

std::optional<Tree> parsedJSON(const std::string& body)
{
    // Only a parse error means "not JSON"; other exceptions pass through to the caller.
    try {
        return Tree::parseJSONData(body);
    } catch (const ParseError&) {
        return std::nullopt;
    }
}

bool isBlankPath(std::string_view path)
{
    return path.find_first_not_of(" \t") == std::string_view::npos;
}

// Object members sorted by key at every level, as the export writes them.
Tree sortedByKey(const Tree& value)
{
    // Builds a sorted copy and leaves the input alone. Arrays keep their order, but objects inside
    // them are sorted too.
    if (const Tree::Array* elements = value.arrayValue()) {
        Tree::Array sorted;
        sorted.reserve(elements->size());
        for (const Tree& element : *elements)
            sorted.push_back(sortedByKey(element));
        return Tree::array(std::move(sorted));
    }
    if (const Tree::Object* members = value.pairs()) {
        Tree::Object sorted;
        sorted.reserve(members->size());
        for (const Tree::Pair& pair : *members)
            sorted.push_back(Tree::Pair { pair.key, sortedByKey(pair.value) });
        // Stable, so members with the same key keep their order.
        std::stable_sort(
            sorted.begin(), sorted.end(), [](const Tree::Pair& a, const Tree::Pair& b) { return a.key < b.key; });
        return Tree::object(std::move(sorted));
    }
    return value;
}

} // namespace

PaginationExport::ExportError::ExportError(Kind kind, std::string itemsPath, const std::string& message)
    : std::runtime_error(message)
    , kind_(kind)
    , itemsPath_(std::move(itemsPath))
{
}

PaginationExport::ExportError PaginationExport::ExportError::noItems(std::string itemsPath)
{
    // The message is built before itemsPath is moved away; it needs the path as well.
    const std::string message = "No page has an array at “" + itemsPath + "”.";
    return ExportError(Kind::noItems, std::move(itemsPath), message);
}

PaginationExport::ExportError PaginationExport::ExportError::needsItemsPath()
{
    return ExportError(Kind::needsItemsPath, {}, "CSV needs the items path: the array in each page to turn into rows.");
}

std::optional<std::vector<Tree>> PaginationExport::items(
    const std::vector<FetchedPage>& pages, std::string_view itemsPath)
{
    std::vector<Tree> all;
    // Tells "no page had an array", which gives nullopt, from "the arrays were all empty", which
    // gives an empty list.
    bool found = false;
    for (const FetchedPage& page : pages) {
        const std::optional<Tree> document = parsedJSON(page.body);
        if (!document)
            continue;
        // Points into this page's document, which ends with the loop pass, so the elements are
        // copied out below. An empty path reaches the root.
        const Tree* value = JSONPath::value(*document, itemsPath);
        if (!value || !value->arrayValue())
            continue;
        const Tree::Array& elements = *value->arrayValue();
        all.insert(all.end(), elements.begin(), elements.end());
        found = true;
    }
    if (!found)
        return std::nullopt;
    return all;
}

std::string PaginationExport::json(const std::vector<FetchedPage>& pages, std::string_view itemsPath)
{
    Tree::Array elements;
    if (!isBlankPath(itemsPath)) {
        std::optional<std::vector<Tree>> found = items(pages, itemsPath);
        if (!found)
            throw ExportError::noItems(std::string(itemsPath));
        elements = std::move(*found);
    } else {
        for (const FetchedPage& page : pages) {
            std::optional<Tree> document = parsedJSON(page.body);
            // A body that is not JSON goes in as a string, so the array has one element for each
            // page, in page order.
            elements.push_back(document ? std::move(*document) : Tree::string(BodyText::text(page.body, std::nullopt)));
        }
    }
    return sortedByKey(Tree::array(std::move(elements))).jsonString(true);
}

std::string PaginationExport::csv(const std::vector<FetchedPage>& pages, std::string_view itemsPath)
{
    // Without a path the items are the pages themselves, as the run counted them: the pages whose
    // body is an array. Pages of any other shape need the path to the array in them.
    const bool blank = isBlankPath(itemsPath);
    const std::optional<std::vector<Tree>> found = items(pages, blank ? std::string_view() : itemsPath);
    if (!found && blank)
        throw ExportError::needsItemsPath();
    if (!found)
        throw ExportError::noItems(std::string(itemsPath));

    std::vector<Row> rows;
    rows.reserve(found->size());
    for (const Tree& item : *found) {
        // An object gives one cell for each flattened key. Any other item gets a single cell in a
        // column named "value".
        Row row;
        if (item.pairs())
            flatten(item, {}, row);
        else
            row["value"] = cellText(item);
        rows.push_back(std::move(row));
    }
    // Columns stand in the order they are first met: a row with a and c, then one with a and b,
    // gives a, c, b.
    std::vector<std::string> columns;
    std::set<std::string> seen;
    for (const Row& row : rows) {
        for (const auto& [key, cell] : row) {
            if (seen.insert(key).second)
                columns.push_back(key);
        }
    }

    constexpr std::string_view lineBreak = "\r\n";
    // The UTF-8 byte order mark lets spreadsheet programs recognise the encoding.
    std::string text = "\xEF\xBB\xBF";
    for (std::size_t i = 0; i < columns.size(); ++i)
        text += (i ? "," : "") + csvField(columns[i]);
    text += lineBreak;
    for (const Row& row : rows) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const auto cell = row.find(columns[i]);
            // A row without this column gets an empty field, so every line has as many fields as
            // the header.
            text += (i ? "," : "") + csvField(cell == row.end() ? std::string_view() : std::string_view(cell->second));
        }
        text += lineBreak;
    }
    return text;
}

void PaginationExport::flatten(const Tree& object, const std::string& prefix, Row& row)
{
    const Tree::Object* members = object.pairs();
    if (!members)
        return;
    for (const Tree::Pair& pair : *members) {
        // Nested keys are joined by dots: {"user":{"id":7,"tags":["a"]}} gives user.id with 7 and
        // user.tags with the array as JSON. An empty inner object is not descended into, as it
        // would leave no cell; it is written as JSON. If two members lead to the same joined key,
        // the later one wins.
        const std::string key = prefix.empty() ? pair.key : prefix + "." + pair.key;
        if (const Tree::Object* inner = pair.value.pairs(); inner && !inner->empty())
            flatten(pair.value, key, row);
        else
            row[key] = cellText(pair.value);
    }
}

std::string PaginationExport::cellText(const Tree& value)
{
    // Null gives an empty cell, the same as a missing member. Arrays and objects become JSON text
    // with sorted keys.
    switch (value.kind()) {
    case Tree::Kind::null:
        return {};
    case Tree::Kind::string:
        return *value.stringValue();
    case Tree::Kind::boolean:
        return *value.boolValue() ? "true" : "false";
    case Tree::Kind::number:
        return JSONPath::numberText(value);
    case Tree::Kind::array:
    case Tree::Kind::object:
        return sortedByKey(value).jsonString(false);
    }
    return {};
}

std::string PaginationExport::csvField(std::string_view text)
{
    std::string field;
    // Spreadsheet programs may run a cell starting with one of these as a formula. A zero width
    // space in front makes it text: =1+2 gets one, while -5 and +49 (30) 123 look numeric and stay
    // unchanged.
    static constexpr std::string_view formulaStarts = "=+-@\t\r";
    if (!text.empty() && formulaStarts.find(text.front()) != std::string_view::npos && !looksNumeric(text))
        field = "\u200B";
    field += text;
    // A separator, quote or line break inside a field would break the row apart, so such a field
    // is quoted and its quotes doubled: a "b" becomes "a ""b""".
    if (field.find_first_of(",\"\n\r") == std::string::npos)
        return field;
    std::string quoted = "\"";
    for (const char c : field) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

bool PaginationExport::looksNumeric(std::string_view text)
{
    // At least one digit is needed, so a lone "-" does not count as a number.
    bool digit = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (std::string_view("+-() .").find(c) == std::string_view::npos)
            return false;
    }
    return digit;
}

} // namespace vellumbry
