/*
 * Turns a symbol name into an icon along one path: the bundled drawing first, then the icon theme
 * under the mapped name, then an empty icon. A coloured request wraps what it finds in an engine
 * that recolours the pixels as the icon is drawn, so one icon serves different sizes, scales and
 * the disabled look. Theme lookups depend on the theme name in force, which is why the fallback
 * theme has to be chosen before the first icons are asked for.
 */
#include "widgets/Icons.h"

#include <QFile>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <array>
#include <utility>

// The bundled symbols live in a static library, whose resources a program only gets when
// something registers them. Outside any namespace, as the macro wants.
static void registerBundledIcons()
{
    // The argument is the base name of the .qrc file, so renaming that file means changing it here
    // too.
    Q_INIT_RESOURCE(icons);
}

namespace vellumbry::app {

namespace {

// The mapping runs one way, since several symbols share a name ("minus" and "minus.circle" both
// give "list-remove"). The size must be changed with the rows: too many rows don't compile, and
// too few leave pairs of empty views at the end, which an empty symbol would match.
constexpr std::array<std::pair<std::string_view, std::string_view>, 65> symbolNames { {
    { "app.fill", "application-x-executable" },
    { "arrow.clockwise", "view-refresh" },
    { "arrow.down.circle", "go-down" },
    { "arrow.down.circle.fill", "go-down" },
    { "arrow.down.left", "go-down" },
    { "arrow.left.arrow.right", "network-transmit-receive" },
    { "arrow.up.circle.fill", "go-up" },
    { "arrow.up.forward.app", "go-jump" },
    { "arrow.up.right", "go-up" },
    { "bolt.horizontal", "network-transmit" },
    { "checkmark", "object-select" },
    { "checkmark.circle", "emblem-ok-symbolic" },
    { "checkmark.circle.fill", "emblem-ok-symbolic" },
    { "checkmark.seal", "security-high" },
    { "chevron.down", "go-down" },
    { "chevron.up", "go-up" },
    { "clock", "document-open-recent" },
    { "doc", "text-x-generic" },
    { "doc.on.doc", "edit-copy" },
    { "doc.zipper", "package-x-generic" },
    { "ellipsis.circle", "view-more-symbolic" },
    { "exclamationmark.circle", "dialog-warning" },
    { "exclamationmark.octagon", "dialog-error" },
    { "exclamationmark.shield", "security-low" },
    { "exclamationmark.triangle", "dialog-warning" },
    { "exclamationmark.triangle.fill", "dialog-warning" },
    { "eye", "view-reveal-symbolic" },
    { "eye.slash", "view-conceal-symbolic" },
    { "folder", "folder" },
    { "gauge.with.dots.needle.0percent", "speedometer" },
    { "gauge.with.dots.needle.50percent", "speedometer" },
    { "gearshape", "preferences-system" },
    { "globe", "applications-internet" },
    { "hourglass", "appointment-soon" },
    { "info.circle", "dialog-information" },
    { "key", "dialog-password" },
    { "key.fill", "dialog-password" },
    { "link", "insert-link" },
    { "lock", "changes-prevent" },
    { "lock.fill", "changes-prevent" },
    { "lock.open", "changes-allow" },
    { "macwindow", "window-new" },
    { "magnifyingglass", "edit-find" },
    { "minus", "list-remove" },
    { "minus.circle", "list-remove" },
    { "network", "network-wired" },
    { "paperplane", "mail-send" },
    { "play.circle", "media-playback-start" },
    { "plus", "list-add" },
    { "point.3.connected.trianglepath.dotted", "network-wired" },
    { "power", "system-shutdown" },
    { "questionmark.diamond", "dialog-question" },
    { "server", "network-server" },
    { "shippingbox", "package-x-generic" },
    { "square.and.arrow.down", "document-save" },
    { "square.and.arrow.up", "document-send" },
    { "square.grid.2x2.fill", "view-app-grid-symbolic" },
    { "terminal", "utilities-terminal" },
    { "text.bubble", "insert-text" },
    { "trash", "user-trash" },
    { "wrench.and.screwdriver", "applications-system" },
    { "xmark", "window-close" },
    { "xmark.circle", "window-close" },
    { "xmark.circle.fill", "dialog-error" },
    { "xmark.octagon", "dialog-error" },
} };

// Symbols whose look matters more than matching the theme: the theme's stand-ins differ in shape
// (a gauge, a warning sign) or go missing on bare systems. Drawn black on clear.
constexpr std::array<std::string_view, 13> bundledSymbols { "checkmark.circle.fill", "chevron.down", "chevron.up",
    "exclamationmark.triangle.fill", "eye", "eye.slash", "gauge.with.dots.needle.0percent",
    "gauge.with.dots.needle.50percent", "magnifyingglass", "minus.circle", "plus", "xmark", "xmark.circle.fill" };

bool isBundled(std::string_view symbol)
{
    return std::find(bundledSymbols.begin(), bundledSymbols.end(), symbol) != bundledSymbols.end();
}

// How a tint treats the light parts of an icon: a bundled symbol is drawn black with light
// cut-outs, which stay holes; a theme's symbolic icon is one grey, all of it taking the colour.
enum class LightParts { holes, covered };

// Draws another icon in one colour at whatever size and scale it is asked for.
class TintedIconEngine : public QIconEngine {
public:
    TintedIconEngine(QIcon icon, QColor color, LightParts lightParts)
        : icon_(std::move(icon))
        , color_(color)
        , lightParts_(lightParts)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // A device at ratio 2.0 gets 32 by 32 pixels for a 16 by 16 rectangle; without the ratio
        // the smaller pixmap would be stretched.
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state, scale));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return pixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return pixmap(size, mode, state, scale);
    }

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon_.actualSize(size, mode, state);
    }

    QIconEngine* clone() const override { return new TintedIconEngine(icon_, color_, lightParts_); }

    // Asks the wrapped icon, so that a QIcon around this engine reports null when there is nothing
    // to tint.
    bool isNull() override { return icon_.isNull(); }

private:
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale)
    {
        // Fetched as Normal whatever the mode, so the wrapped icon's own disabled look is not
        // mixed with the dimming below. Unpremultiplied ARGB32 keeps a pixel's colour apart from
        // its alpha: premultiplied, a half-clear white pixel would read as grey, thus partly dark.
        QImage image = icon_.pixmap(size, scale, QIcon::Normal, state).toImage().convertToFormat(QImage::Format_ARGB32);
        QColor color = color_;
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.4F);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = line[x];
                // Multiplies the pixel's alpha, its darkness and the tint's alpha, each out of
                // 255. With holes, opaque black gives 255 * 255 / 255 and stays full, while opaque
                // white gives 0. A disabled opaque tint has alpha 102, so a black edge pixel of
                // alpha 128 ends at 128 * 102 / 255 = 51.
                const int darkness = lightParts_ == LightParts::holes ? 255 - qGray(pixel) : 255;
                const int alpha = qAlpha(pixel) * darkness / 255 * color.alpha() / 255;
                line[x] = qRgba(color.red(), color.green(), color.blue(), alpha);
            }
        }
        return QPixmap::fromImage(image);
    }

    QIcon icon_;
    QColor color_;
    LightParts lightParts_;
};

QIcon themeIcon(std::string_view name)
{
    return QIcon::fromTheme(QString::fromLatin1(name.data(), qsizetype(name.size())));
}

} // namespace

std::optional<std::string_view> freedesktopIconName(std::string_view symbol)
{
    for (const auto& [name, freedesktop] : symbolNames) {
        if (name == symbol)
            return freedesktop;
    }
    return std::nullopt;
}

std::optional<QString> bundledIconPath(std::string_view symbol)
{
    if (!isBundled(symbol))
        return std::nullopt;
    // Runs once, on the first bundled symbol, and before the path is handed out, since the path
    // opens only after the resources are registered.
    static const bool registered = (registerBundledIcons(), true);
    (void)registered;
    // "eye.slash" gives ":/vellumbry/icons/eye.slash.svg", so a symbol added to bundledSymbols
    // needs a file of exactly that name.
    return QStringLiteral(":/vellumbry/icons/%1.svg").arg(QString::fromLatin1(symbol.data(), qsizetype(symbol.size())));
}

QIcon symbolIcon(std::string_view symbol)
{
    if (const auto path = bundledIconPath(symbol))
        return QIcon(*path);
    if (const auto name = freedesktopIconName(symbol))
        return themeIcon(*name);
    return {};
}

QIcon symbolIcon(std::string_view symbol, const QColor& color)
{
    if (const auto path = bundledIconPath(symbol))
        return QIcon(new TintedIconEngine(QIcon(*path), color, LightParts::holes));
    const auto name = freedesktopIconName(symbol);
    if (!name)
        return {};
    // One colour suits the theme's symbolic variant; a full-colour icon would lose its drawing.
    QIcon icon = name->ends_with("-symbolic") ? QIcon() : themeIcon(std::string(*name) + "-symbolic");
    // Reached with an empty icon when the name already ends in "-symbolic" or the theme has no
    // such variant; "trash" thus tries "user-trash-symbolic", then "user-trash".
    if (icon.isNull())
        icon = themeIcon(*name);
    if (icon.isNull())
        return icon;
    return QIcon(new TintedIconEngine(std::move(icon), color, LightParts::covered));
}

void chooseFallbackIconTheme()
{
    const QString theme = QIcon::themeName();
    if (!theme.isEmpty() && theme != QLatin1String("hicolor"))
        return;
    // The candidates form the outer loop, so Adwaita in the last search path still wins over
    // Breeze in the first. When none has an index.theme, the theme name stays as it was.
    for (const QString& candidate : { QStringLiteral("Adwaita"), QStringLiteral("breeze"), QStringLiteral("gnome") }) {
        for (const QString& folder : QIcon::themeSearchPaths()) {
            if (QFile::exists(folder + QLatin1Char('/') + candidate + QStringLiteral("/index.theme"))) {
                QIcon::setThemeName(candidate);
                return;
            }
        }
    }
}

// The colour is resolved here, once: the icon keeps it when the palette changes, so the caller has
// to ask again for a new icon.
QIcon symbolIcon(std::string_view symbol, ThemeColor color, const QPalette& palette)
{
    return symbolIcon(symbol, color.resolve(palette));
}

} // namespace vellumbry::app
