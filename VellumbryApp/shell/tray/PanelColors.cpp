/*
 * Picks tints for methods and statuses by borrowing from the method colours, with a last return in
 * each function that catches whatever the tests before it let through.
 */
#include "PanelColors.h"

#include "widgets/Colors.h"

#include <QString>

namespace vellumbry::app {

ThemeColor panelMethodColor(std::string_view method)
{
    const QString upper = QString::fromUtf8(method.data(), static_cast<qsizetype>(method.size())).toUpper();
    if (upper == QLatin1String("GET"))
        return methodColor("GET");
    if (upper == QLatin1String("POST"))
        return methodColor("POST");
    if (upper == QLatin1String("PUT") || upper == QLatin1String("PATCH"))
        return methodColor("PUT");
    if (upper == QLatin1String("DELETE"))
        return methodColor("DELETE");
    // "options" and an empty method both end here.
    return methodColor("PATCH");
}

ThemeColor panelStatusColor(std::optional<std::int64_t> status, bool failed)
{
    // Tested first, so a failed send with status 200 is not tinted as a success, and *status below
    // has a value.
    if (failed || !status)
        return methodColor("DELETE");
    if (*status >= 200 && *status <= 299)
        return methodColor("GET");
    if (*status >= 300 && *status <= 399)
        return methodColor("PUT");
    if (*status >= 400 && *status <= 499)
        return methodColor("POST");
    return methodColor("DELETE");
}

} // namespace vellumbry::app
