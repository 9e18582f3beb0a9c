// Reads any bytes as the app-list feed; a feed that passes its checks has only https links to
// the allowed hosts and texts within their limits.

#include "VindalorKit/VindalorFeed.h"
#include "VindalorKit/VindalorValidator.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace vellumbry::app;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > VindalorValidator::maxDocumentSize)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    VindalorFeed feed;
    try {
        feed = readVindalorFeed(bytes);
        VindalorValidator::validate(feed, 200);
    } catch (const VindalorError&) {
        return 0;
    }
    for (const VindalorEntry& entry : feed.apps) {
        if (!VindalorValidator::isAllowedURL(entry.url) || !VindalorValidator::isSlug(entry.id))
            std::abort();
        if (VindalorValidator::characterCount(entry.name) > VindalorValidator::maxNameLength)
            std::abort();
        const auto link = entry.link(QStringLiteral("vellumbry"));
        if (link && link->scheme() != QStringLiteral("https"))
            std::abort();
    }
    return 0;
}
