#pragma once

#include <QString>

#include <compare>

namespace vellumbry::app {

// Orders version texts as people number releases: "1.10" after "1.9", "2.0" the same as
// "2.0.0", "2.0b1" (a pre-release) before "2.0" and "2.0.1" after both. Numbers compare by
// value, words by their letters ignoring case, and separators (".", "-", "_", "+", spaces)
// only separate. A "v" before the first digit is not part of the version.
std::strong_ordering compareVersions(const QString& a, const QString& b);

// A version has at least one digit.
bool isVersion(const QString& text);

} // namespace vellumbry::app
