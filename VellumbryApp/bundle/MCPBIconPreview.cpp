/*
 * Decodes the icon's bytes into a pixmap for a fixed 48 by 48 label and falls back to a symbol,
 * which the constructor shows by passing no data.
 */
#include "MCPBIconPreview.h"

#include "widgets/ThemeTint.h"

#include <QPixmap>

namespace vellumbry::app {

MCPBIconPreview::MCPBIconPreview(QWidget* parent) : QLabel(parent)
{
    setFixedSize(48, 48);
    setAlignment(Qt::AlignCenter);
    setStyleSheet(QStringLiteral("background: rgba(128,128,128,0.16); border-radius: 10px;"));
    setData(std::nullopt);
}

void MCPBIconPreview::setData(const std::optional<std::string>& data)
{
    QPixmap image;
    if (data)
        image.loadFromData(reinterpret_cast<const uchar*>(data->data()), static_cast<uint>(data->size()));
    // Bytes that don't decode leave the pixmap null, just as missing data does, so both take the
    // symbol branch.
    showsImage_ = !image.isNull();
    if (showsImage_)
        setPixmap(image.scaled(48, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    else
        setSymbol(this, "shippingbox", 26, ThemeColor::secondaryText());
    setAccessibleName(data ? QStringLiteral("Bundle icon") : QStringLiteral("No icon"));
}

}  // namespace vellumbry::app
