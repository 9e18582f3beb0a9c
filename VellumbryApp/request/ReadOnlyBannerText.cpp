/*
 * Chooses the sentence that explains a read-only collection, or an empty string for a writable
 * one.
 */
#include "request/ReadOnlyBannerText.h"

namespace vellumbry::app {

QString readOnlyMessage(CollectionFormat format, const std::optional<std::string>& rootProblem)
{
    if (rootProblem && format == CollectionFormat::openCollection) {
        // Only the problem's first line is shown; without a line break, find gives npos and substr
        // keeps it whole. The prefix is 20 characters long, so "opencollection.yml: bad indent"
        // becomes "bad indent" and the file is not named twice.
        const std::string line = rootProblem->substr(0, rootProblem->find('\n'));
        return QStringLiteral("opencollection.yml doesn\u2019t read (%1), so nothing is saved here until it is "
                              "mended. Vellumbry reads it again as soon as it changes.")
            .arg(QString::fromStdString(line.starts_with("opencollection.yml: ") ? line.substr(20) : line));
    }
    switch (format) {
    case CollectionFormat::openCollection:
        return {};
    case CollectionFormat::bru:
        return QStringLiteral(
            "This is a .bru collection. Vellumbry sends its requests, but saves only OpenCollection YAML.");
    case CollectionFormat::bundle:
        return QStringLiteral("This collection is one bundled opencollection.yml. Vellumbry sends its requests, but "
                              "saves one file per request.");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

} // namespace vellumbry::app
