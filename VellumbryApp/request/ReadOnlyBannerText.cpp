#include "request/ReadOnlyBannerText.h"

namespace vellumbry::app {

QString readOnlyMessage(CollectionFormat format)
{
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
    return {};
}

} // namespace vellumbry::app
