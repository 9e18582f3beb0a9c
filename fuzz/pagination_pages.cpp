// Feeds arbitrary page bodies and an items path to the JSON paths and both exports, and checks
// that a CSV always starts with the byte-order mark and ends with a line break.
#include "tools/JSONPath.h"
#include "tools/PaginationExport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vellumbry;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first line is the items path; the rest are pages separated by form feeds.
    const std::size_t newline = input.find('\n');
    const std::string_view path = input.substr(0, newline);
    std::string_view rest = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
    std::vector<FetchedPage> pages;
    while (!rest.empty() && pages.size() < 8) {
        const std::string_view body = rest.substr(0, rest.find('\f'));
        rest.remove_prefix(std::min(rest.size(), body.size() + 1));
        pages.push_back({ static_cast<std::int64_t>(pages.size()) + 1, 200, std::string(body), std::nullopt });
    }
    (void)JSONPath::parse(path);
    for (const FetchedPage& page : pages) {
        try {
            const Tree document = Tree::parseJSONData(page.body);
            (void)JSONPath::text(JSONPath::value(document, path));
        } catch (const ParseError&) {
        }
    }
    try {
        (void)PaginationExport::json(pages, path);
    } catch (const PaginationExport::ExportError&) {
    }
    try {
        const std::string csv = PaginationExport::csv(pages, path);
        if (!csv.starts_with("\xEF\xBB\xBF") || !csv.ends_with("\r\n"))
            std::abort();
    } catch (const PaginationExport::ExportError&) {
    }
    return 0;
}
