#pragma once

#include "model/Tree.h"
#include "tools/PaginationResult.h"

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry {

// The pages of a Fetch All Pages run as the bytes of one JSON or CSV file. Pure functions.
struct PaginationExport {
    // what() is the sentence shown in place of saving.
    class ExportError : public std::runtime_error {
    public:
        enum class Kind { noItems, needsItemsPath };

        // No page has an array at the path, given as the user typed it.
        static ExportError noItems(std::string itemsPath);
        static ExportError needsItemsPath();

        Kind kind() const { return kind_; }
        const std::string& itemsPath() const { return itemsPath_; }
        friend bool operator==(const ExportError& a, const ExportError& b)
        {
            return a.kind_ == b.kind_ && a.itemsPath_ == b.itemsPath_;
        }

    private:
        ExportError(Kind kind, std::string itemsPath, const std::string& message);
        Kind kind_;
        std::string itemsPath_;
    };

    // Column key to cell text; keys iterate in code-point order.
    using Row = std::map<std::string, std::string>;

    // With an items path: one array of the items of every page; without: one array of the
    // page bodies. Pretty-printed, members sorted by key.
    static std::string json(const std::vector<FetchedPage>& pages, std::string_view itemsPath);
    // One row per item, columns in order of first appearance; UTF-8 with a byte-order mark. An empty
    // path takes the items of the pages whose whole body is an array.
    static std::string csv(const std::vector<FetchedPage>& pages, std::string_view itemsPath);
    // The elements of the arrays at the path, page after page; none when no page has one.
    static std::optional<std::vector<Tree>> items(const std::vector<FetchedPage>& pages, std::string_view itemsPath);
    static void flatten(const Tree& object, const std::string& prefix, Row& row);
    static std::string cellText(const Tree& value);
    // Guarded against spreadsheet formulas, then quoted when needed.
    static std::string csvField(std::string_view text);
    static bool looksNumeric(std::string_view text);
};

} // namespace vellumbry
