// Reads any bytes as the update feed; every item it keeps has a version and an https release
// page, and its notes become plain text without a tag-like line break left over.

#include "update-banner/updater/Appcast.h"
#include "update-banner/UpdateBannerLogic.h"
#include "update-banner/updater/VersionComparison.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace vellumbry::app;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::vector<AppcastItem> items;
    try {
        items = Appcast::read(bytes);
    } catch (const AppcastError&) {
        return 0;
    }
    for (const AppcastItem& item : items) {
        if (!isVersion(item.version) || item.releasePage.scheme() != QStringLiteral("https"))
            std::abort();
        if (compareVersions(item.version, item.version) != 0)
            std::abort();
        const QString notes = UpdateBannerLogic::plainNotes(item.description, item.descriptionFormat);
        if (notes.startsWith(u'\n') || notes.endsWith(u'\n')
            || (!item.descriptionFormat && notes.contains(QStringLiteral("\n\n"))))
            std::abort();
    }
    if (const auto newest = Appcast::newestUpdate(items, QStringLiteral("1.0"), std::nullopt)) {
        if (compareVersions(newest->version, QStringLiteral("1.0")) <= 0)
            std::abort();
    }
    return 0;
}
