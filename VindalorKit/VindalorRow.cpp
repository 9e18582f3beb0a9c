/*
 * Turns feed entries into the values a row shows and paints those rows as buttons. rowContent and
 * seeAllRowContent gather texts, colour, link and fallback letter into a VindalorRowContent; the
 * row's constructor copies it and builds the icon, labels and arrow as child widgets that let the
 * mouse through. The icon paints itself from a second copy, while the row paints just the hover
 * wash and the focus frame, which lie beneath its children. The link is only carried along and
 * shown as a tooltip here; content() hands it out.
 */
#include "VindalorRow.h"

#include "VindalorStrings.h"
#include "VindalorValidator.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>

#include <array>
#include <string_view>
#include <utility>

namespace vellumbry::app {

namespace {

constexpr int iconSize = 36;
constexpr int iconRadius = 8;
constexpr int glyphSize = 20;

// The symbol of the "See all" row: drawn, not looked up.
constexpr std::u16string_view allAppsSymbol = u"square.grid.2x2.fill";

// The tinted square with its white glyph: the theme's icon made white, four small squares for
// every app, or the app's initial when the theme has no such icon.
class VindalorIcon : public QWidget {
public:
    VindalorIcon(const VindalorRowContent& content, QWidget* parent)
        : QWidget(parent)
        , content_(content)
    {
        setFixedSize(iconSize, iconSize);
        // The icon covers part of the row, so it must let the mouse through for a click on it to
        // press the button.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(0, 0, 0, iconSize);
        gradient.setColorAt(0, content_.tint.lighter(125));
        gradient.setColorAt(1, content_.tint);
        QPainterPath square;
        square.addRoundedRect(QRectF(0, 0, iconSize, iconSize), iconRadius, iconRadius);
        painter.fillPath(square, gradient);

        // Centres the glyph: (36 - 20) / 2 = 8 pixels of tinted margin on each side.
        const QRect glyph((iconSize - glyphSize) / 2, (iconSize - glyphSize) / 2, glyphSize, glyphSize);
        // The test is on the symbol alone, so a feed entry that names this symbol gets the four
        // squares too.
        if (content_.symbol == QStringView(allAppsSymbol)) {
            // Cells of 20 / 2 - 1 = 9 pixels, placed 11 apart, leave a gap of 2 and fill the glyph
            // exactly: 9 + 2 + 9 = 20.
            const int cell = glyphSize / 2 - 1;
            for (const auto& [x, y] : std::array<std::pair<int, int>, 4> { { { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 } } })
                painter.fillRect(
                    QRect(glyph.left() + x * (cell + 2), glyph.top() + y * (cell + 2), cell, cell), Qt::white);
            return;
        }
        const QString name = themeIconName(content_.symbol);
        // The symbolic variant is tried first because its plain silhouette survives being painted
        // in one colour; the full icon is the second choice.
        QIcon icon = QIcon::fromTheme(name + QStringLiteral("-symbolic"));
        if (icon.isNull())
            icon = QIcon::fromTheme(name);
        if (icon.isNull()) {
            QFont font = this->font();
            font.setBold(true);
            font.setPixelSize(18);
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(rect(), Qt::AlignCenter, QString(content_.initial));
            return;
        }
        QPixmap white = icon.pixmap(glyph.size(), devicePixelRatioF());
        QPainter tinting(&white);
        // SourceIn keeps the pixmap's own alpha and replaces its colour, so the white fill takes
        // the icon's shape instead of becoming a white square.
        tinting.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tinting.fillRect(white.rect(), Qt::white);
        // Painting on the pixmap has to end before the other painter reads it.
        tinting.end();
        painter.drawPixmap(glyph, white);
    }

private:
    VindalorRowContent content_;
};

// Feed text goes through here, and the plain format makes markup in it appear as typed instead of
// being rendered. Like the icon, the label passes the mouse on to the row.
QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

// Makes the link first, since without one there is no row to describe. The accessible label
// follows the kind of link, App Store before maker's site, with the browser wording for the rest.
// The fallback letter is the localized name's first character in upper case, so "notes" gives "N",
// or "?" for an empty name.
std::optional<VindalorRowContent> rowContent(
    const VindalorEntry& entry, const QString& utmSource, const QString& language)
{
    const auto link = entry.link(utmSource);
    if (!link)
        return std::nullopt;
    const QString name = entry.localizedName(language);
    QString label;
    if (entry.isAppStoreLink())
        label = VindalorStrings::opensInAppStore(name);
    else if (entry.isMakerSiteLink())
        label = VindalorStrings::opensOnMakerSite(name);
    else
        label = VindalorStrings::opensInBrowser(name);
    return VindalorRowContent { entry.symbol, tintColor(entry.tint), name, entry.localizedDetail(language), label,
        *link, name.isEmpty() ? QChar(u'?') : name.front().toUpper() };
}

// The empty detail leaves a row with the title alone. The "+" only fills the field: the icon draws
// this symbol as four squares and returns before it would need a letter.
VindalorRowContent seeAllRowContent(const QString& utmSource)
{
    const QString title = VindalorStrings::seeAllApps();
    return { QStringView(allAppsSymbol).toString(), tintColor(QStringLiteral("gray")), title, {}, title,
        seeAllURL(utmSource), QChar(u'+') };
}

QUrl seeAllURL(const QString& utmSource)
{
    // A slug holds only lower-case letters, digits and hyphens, so it can be joined to the query
    // unescaped: no "&" or "=" can start another parameter. An empty source is no slug either and
    // takes the fallback.
    const QString source = VindalorValidator::isSlug(utmSource) ? utmSource : QStringLiteral("mac-app");
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QString::fromLatin1(VindalorValidator::makerHost));
    url.setPath(QStringLiteral("/mac"));
    url.setQuery(QStringLiteral("utm_source=") + source
        + QStringLiteral("&utm_medium=mac-app&utm_campaign=vindalor&utm_content=all"));
    return url;
}

// Compares names exactly, so "Red" is unknown. "blue" has no entry of its own and gets its colour
// from the final return. The values carry no alpha byte; QColor ignores alpha in a QRgb and makes
// them opaque.
QColor tintColor(const QString& tint)
{
    static constexpr std::array<std::pair<std::u16string_view, QRgb>, 12> colours { {
        { u"red", 0xFF3B30 },
        { u"orange", 0xFF9500 },
        { u"yellow", 0xFFCC00 },
        { u"green", 0x34C759 },
        { u"mint", 0x00C7BE },
        { u"teal", 0x30B0C7 },
        { u"cyan", 0x32ADE6 },
        { u"indigo", 0x5856D6 },
        { u"purple", 0xAF52DE },
        { u"pink", 0xFF2D55 },
        { u"brown", 0xA2845E },
        { u"gray", 0x8E8E93 },
    } };
    for (const auto& [name, rgb] : colours) {
        if (tint == QStringView(name))
            return QColor(rgb);
    }
    return QColor(0x007AFF);
}

// For example "square.grid.2x2.fill" becomes "square-grid-2x2-fill"; the icon's painter adds
// "-symbolic" itself.
QString themeIconName(const QString& symbol)
{
    QString name = symbol;
    name.replace(u'.', u'-');
    return name;
}

VindalorRow::VindalorRow(const VindalorRowContent& content, QWidget* parent)
    : QAbstractButton(parent)
    , content_(content)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(content_.accessibleName);
    setAccessibleDescription(content_.detail);
    // Leaves out the query, so the tooltip shows the address without its campaign tags.
    setToolTip(content_.link.toString(QUrl::RemoveQuery));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    row->addWidget(new VindalorIcon(content_, this), 0, Qt::AlignVCenter);

    // Centred beside the icon: the row is as tall as the taller of the two.
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // This stretch and its twin below the texts share the spare height, which keeps one or two
    // lines centred.
    texts->addStretch(1);
    auto* title = plainLabel(content_.title, this);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    texts->addWidget(title);
    // An empty detail gets no label at all; an empty one would still take up height and spacing
    // and push the title off centre.
    if (!content_.detail.isEmpty()) {
        auto* detail = plainLabel(content_.detail, this);
        detail->setWordWrap(true);
        QFont callout = detail->font();
        callout.setPointSizeF(callout.pointSizeF() * 0.92);
        detail->setFont(callout);
        detail->setForegroundRole(QPalette::PlaceholderText);
        texts->addWidget(detail);
    }
    texts->addStretch(1);
    // The texts take all the spare width, which holds the arrow at the right edge and gives a long
    // detail room to wrap.
    row->addLayout(texts, 1);

    auto* arrow = plainLabel(QStringLiteral("↗"), this);
    arrow->setForegroundRole(QPalette::Highlight);
    QFont arrowFont = arrow->font();
    arrowFont.setBold(true);
    arrow->setFont(arrowFont);
    row->addWidget(arrow, 0, Qt::AlignVCenter);
}

// The base button leaves painting to its subclasses, so pressed, hovered and focused states show
// only through this code. A press wins over hover with the stronger wash, alpha 70 against 40 of
// 255, and shows without hover when it comes from the keyboard.
void VindalorRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (hovered_ || isDown()) {
        QColor wash = palette().color(QPalette::Highlight);
        wash.setAlpha(isDown() ? 70 : 40);
        painter.fillRect(rect(), wash);
    }
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(2, 2, -2, -2);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

// Keeps the flag that paintEvent reads; update() is needed because changing the flag repaints
// nothing by itself. leaveEvent is its counterpart.
void VindalorRow::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void VindalorRow::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace vellumbry::app
