#pragma once

#include "VindalorFeed.h"

#include <QString>

#include <array>
#include <cstddef>
#include <string_view>

namespace vellumbry::app {

// The checks every copy of the app-list feed passes before it is used: one bad entry refuses
// the whole document. Lengths count characters as a person reads them (grapheme clusters).
namespace VindalorValidator {

// Where links may lead: the maker's site (also with "www."), the App Store's web host, and
// the storefront that sells the maker's apps with any of its subdomains.
inline constexpr std::string_view makerHost = "wendlequay.com";
inline constexpr std::string_view appStoreHost = "apps.apple.com";
inline constexpr std::string_view storefrontDomain = "lemonsqueezy.com";

inline constexpr std::array<std::string_view, 13> allowedTints = { "red", "orange", "yellow", "green", "mint", "teal",
    "cyan", "blue", "indigo", "purple", "pink", "brown", "gray" };

inline constexpr std::int64_t schemaVersion = 1;
inline constexpr std::size_t maxDocumentSize = 262144;
inline constexpr int maxIDLength = 60;
inline constexpr int maxSymbolLength = 60;
inline constexpr int maxNameLength = 40;
inline constexpr int maxDetailLength = 120;
inline constexpr int maxBundleIDLength = 100;
inline constexpr int maxLinkLength = 200;

// Throws VindalorError (schema, count or invalid) for the first problem found. A limit below 1
// counts as 1.
void validate(const VindalorFeed& feed, int maxApps);

// An https link without user, port, query or fragment, to one of the hosts above.
bool isAllowedURL(const QString& link);
// At most `maxLength` characters, something besides spaces and tabs, and no control, format,
// private-use, unassigned or separator character but the plain space.
bool isValidText(const QString& text, int maxLength);
// 1 to 60 of a-z, 0-9 and "-", not starting with "-".
bool isSlug(const QString& text);
bool isAllowedTint(const QString& tint);

// Extended grapheme clusters.
int characterCount(const QString& text);

} // namespace VindalorValidator

} // namespace vellumbry::app
