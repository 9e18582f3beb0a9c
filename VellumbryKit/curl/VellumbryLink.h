#pragma once

#include "curl/RequestPrefill.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vellumbry {

// A link that another program hands the app in its own URL scheme: open a collection folder,
// or fill in a new request. A link never sends anything.
class VellumbryLink {
public:
    static constexpr std::string_view scheme = "vellumbry";

    // vellumbry://open?path=…: the standardised absolute path of a folder.
    struct Open {
        std::string path;
        friend bool operator==(const Open&, const Open&) = default;
    };

    // The link the URL text describes, or none when anything about it is wrong; there is no
    // partial acceptance. `home` is the user's home folder, for "~" paths.
    static std::optional<VellumbryLink> parse(std::string_view url, std::string_view home);

    // The folder a `path` item names: an absolute path, a "~" path or a local file URL,
    // standardised; none for anything else, for the root folder and for paths over 1024 bytes.
    static std::optional<std::string> folderPath(std::string_view value, std::string_view home);

    const Open* open() const { return std::get_if<Open>(&value_); }
    const RequestPrefill* request() const { return std::get_if<RequestPrefill>(&value_); }

    friend bool operator==(const VellumbryLink&, const VellumbryLink&) = default;
    std::size_t hash() const;

private:
    explicit VellumbryLink(std::variant<Open, RequestPrefill> value) : value_(std::move(value)) { }
    std::variant<Open, RequestPrefill> value_;
};

}  // namespace vellumbry

template <> struct std::hash<vellumbry::VellumbryLink> {
    std::size_t operator()(const vellumbry::VellumbryLink& value) const { return value.hash(); }
};
