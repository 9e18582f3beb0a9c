/*
 * Puts secret values back into a copy of a request where a mask stands for them, taking each from
 * a fallback copy. Both unmasked overloads start from the masked copy and overwrite just the parts
 * that can hold a mask, so the rest, user names included, stays as the masked copy has it. The
 * mask is looked for anywhere in a value, and a value that holds it even in part is replaced
 * whole. The fallback's value gets the same test before use, so a mask there isn't carried over.
 */
#include "building/MaskedValues.h"

#include "base/CaseAndSpace.h"
#include "building/SecretScrubber.h"
#include "building/URLText.h"

#include <optional>
#include <vector>

namespace vellumbry {

namespace {

bool sameName(std::string_view a, std::string_view b)
{
    return text::lowercased(a) == text::lowercased(b);
}

// Rows whose value holds the mask take the value of the fallback's row of the same name, each
// fallback row once; those without one go.
template <class Row> std::vector<Row> unmaskedRows(const std::vector<Row>& rows, const std::vector<Row>& fallback)
{
    std::vector<bool> taken(fallback.size(), false);
    std::vector<Row> result;
    for (const Row& row : rows) {
        if (!MaskedValues::holdsMask(row.value)) {
            result.push_back(row);
            continue;
        }
        for (std::size_t index = 0; index < fallback.size(); ++index) {
            if (taken[index] || !sameName(fallback[index].name, row.name))
                continue;
            // Taken even when this fallback row is masked itself, so that rows pair up by
            // position: with A=••• and A=x in the fallback, the first masked A goes and the second
            // gets x.
            taken[index] = true;
            if (!MaskedValues::holdsMask(fallback[index].value)) {
                // Copies the whole row and then changes its value alone, so the row's other fields
                // stay those of the masked copy.
                result.push_back(row);
                result.back().value = fallback[index].value;
            }
            break;
        }
    }
    return result;
}

std::string unmaskedField(const std::string& field, const std::string& fallback)
{
    if (!MaskedValues::holdsMask(field))
        return field;
    return MaskedValues::holdsMask(fallback) ? std::string() : fallback;
}

Auth unmaskedAuth(const Auth& masked, const Auth& fallback)
{
    Auth result = masked;
    result.token = unmaskedField(masked.token, fallback.token);
    result.password = unmaskedField(masked.password, fallback.password);
    result.value = unmaskedField(masked.value, fallback.value);
    return result;
}

// The password of the URL's user part, when it holds the mask, takes the fallback's.
std::string unmaskedPassword(std::string url, std::string_view fallback)
{
    const std::optional<URLText::Span> masked = URLText::passwordSpan(url);
    if (!masked || !MaskedValues::holdsMask(std::string_view(url).substr(masked->start, masked->length)))
        return url;
    // A fallback URL without a password gives an empty one here, which still clears the mask.
    const std::optional<URLText::Span> other = URLText::passwordSpan(fallback);
    const std::string_view password = other ? fallback.substr(other->start, other->length) : std::string_view();
    url.replace(masked->start, masked->length, MaskedValues::holdsMask(password) ? std::string_view() : password);
    return url;
}

std::string unmaskedURL(const std::string& url, const std::string& fallback)
{
    const std::vector<URLText::QueryItem> items = URLText::rawQueryItemsInURL(fallback);
    std::vector<bool> taken(items.size(), false);
    return URLText::replacingQueryValues(unmaskedPassword(url, fallback),
        [&](std::string_view name, std::string_view value) -> std::optional<std::string> {
            // No value returned means this item stays as the URL has it; an empty string would
            // blank it.
            if (!MaskedValues::holdsMask(value))
                return std::nullopt;
            for (std::size_t index = 0; index < items.size(); ++index) {
                // Query names must match exactly, case included, unlike the names of rows.
                if (taken[index] || items[index].name != name)
                    continue;
                taken[index] = true;
                return MaskedValues::holdsMask(items[index].value) ? std::string() : items[index].value;
            }
            return std::string();
        });
}

} // namespace

bool MaskedValues::holdsMask(std::string_view value)
{
    return value.find(SecretScrubber::mask) != std::string_view::npos;
}

APIRequest MaskedValues::unmasked(const APIRequest& masked, const APIRequest& fallback)
{
    APIRequest result = masked;
    result.auth = unmaskedAuth(masked.auth, fallback.auth);
    result.url = unmaskedURL(masked.url, fallback.url);
    result.params = unmaskedRows(masked.params, fallback.params);
    result.headers = unmaskedRows(masked.headers, fallback.headers);
    result.variables = unmaskedRows(masked.variables, fallback.variables);
    result.mcp.env = unmaskedRows(masked.mcp.env, fallback.mcp.env);
    return result;
}

RequestDefaults MaskedValues::unmasked(const RequestDefaults& masked, const RequestDefaults& fallback)
{
    RequestDefaults result = masked;
    result.auth = unmaskedAuth(masked.auth, fallback.auth);
    result.headers = unmaskedRows(masked.headers, fallback.headers);
    result.variables = unmaskedRows(masked.variables, fallback.variables);
    return result;
}

} // namespace vellumbry
