#include "AppListViews.h"

#include "VindalorWindow.h"

#include "widgets/ViewRegistry.h"

#include <QDesktopServices>
#include <QUrl>

#include <memory>

namespace vellumbry::app {

namespace {

// Feed links are https already; this keeps any other scheme from reaching the desktop.
void openHTTPS(const QUrl& url)
{
    if (url.scheme() == QStringLiteral("https"))
        QDesktopServices::openUrl(url);
}

} // namespace

void registerAppListViews(ViewRegistry& views)
{
    // Made on first use, when the application's name gives the cache folder its place; then
    // one window for the life of the registry. Its loader never fetches: the app's
    // configuration turns the network off.
    auto window = std::make_shared<std::unique_ptr<VindalorWindow>>();
    views.showAppList = [window](const ViewContext&) {
        if (!*window) {
            *window = std::make_unique<VindalorWindow>(vindalorAppConfig(),
                VindalorLoader(VindalorFeedSource::defaults(), VindalorLoader::defaultCacheDirectory()), openHTTPS);
        }
        (*window)->show();
    };
}

} // namespace vellumbry::app
