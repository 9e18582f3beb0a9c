/*
 * Draws and lays out the rows of the tray panel. MenuRowStyle supplies the behaviour: hover and
 * enabled changes lead to a repaint or a new opacity, both worked out from the widget's current
 * state instead of being stored. MenuRow fills such a row with labels, and its optional parts are
 * hidden labels that the setters fill and show.
 */
#include "MenuRow.h"

#include "widgets/Colors.h"
#include "widgets/Icons.h"
#include "widgets/ThemeColor.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vellumbry::app {

namespace {

constexpr int iconWidth = 18;

QColor accent(const QPalette& palette)
{
    return palette.color(QPalette::Highlight);
}

QString colouredStyle(const QColor& colour)
{
    return QStringLiteral("color: %1;").arg(colour.name());
}

} // namespace

MenuRowStyle::MenuRowStyle(QWidget* parent)
    : QAbstractButton(parent)
{
    // Has Qt send the HoverEnter and HoverLeave events that event() answers with a repaint.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The effect fades the row together with its child labels; an opacity set on the painter in
    // paintEvent() would reach only the wash. The widget owns the effect.
    auto* effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(1.0);
    setGraphicsEffect(effect);
}

QSize MenuRowStyle::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint();
}

QSize MenuRowStyle::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QAbstractButton::minimumSizeHint();
}

qreal MenuRowStyle::wash() const
{
    // The enabled test comes first, so a disabled row stays clear even under the pointer.
    if (!isEnabled() || !underMouse())
        return 0;
    return isDown() ? pressedWash : hoverWash;
}

qreal MenuRowStyle::drawnOpacity() const
{
    return isEnabled() ? 1.0 : disabledOpacity;
}

void MenuRowStyle::applyOpacity()
{
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect()))
        effect->setOpacity(drawnOpacity());
}

void MenuRowStyle::paintEvent(QPaintEvent*)
{
    const qreal strength = wash();
    if (strength <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = accent(palette());
    fill.setAlphaF(static_cast<float>(strength));
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 5, 5);
    painter.fillPath(shape, fill);
}

void MenuRowStyle::changeEvent(QEvent* event)
{
    // Also arrives when a parent is enabled or disabled and the row's state changes with it.
    if (event->type() == QEvent::EnabledChange)
        applyOpacity();
    QAbstractButton::changeEvent(event);
}

bool MenuRowStyle::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
        // wash() is read while painting, so a repaint is all that a hover change needs.
        update();
        break;
    default:
        break;
    }
    return QAbstractButton::event(event);
}

QLabel* MenuRowStyle::addLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Titles and request names can hold characters such as "<", which must appear as typed and not
    // be read as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

MenuRow::MenuRow(const QString& title, std::string_view icon, QWidget* parent)
    : MenuRowStyle(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 5, 8, 5);
    row->setSpacing(8);

    icon_ = addLabel(QString(), this);
    icon_->setFixedWidth(iconWidth);
    icon_->setPixmap(symbolIcon(icon, accent(palette())).pixmap(QSize(16, 16), devicePixelRatioF()));
    icon_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    row->addWidget(icon_, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    title_ = addLabel(title, this);
    title_->setObjectName(QStringLiteral("title"));
    titleRow->addWidget(title_);
    badge_ = addLabel(QString(), this);
    badge_->setObjectName(QStringLiteral("badge"));
    QFont badgeFont = badge_->font();
    badgeFont.setPointSizeF(badgeFont.pointSizeF() - 2);
    badgeFont.setBold(true);
    badge_->setFont(badgeFont);
    QColor orangeWash = SystemColor::orange.resolve(palette());
    // An alpha of 0.2 becomes 33 in hexadecimal, so the style sheet gets "#33rrggbb". HexArgb is
    // needed below because a plain name() leaves the alpha out.
    orangeWash.setAlphaF(0.2F);
    badge_->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 6px; padding: 1px 5px;")
                              .arg(methodColor("POST").resolve(palette()).name(), orangeWash.name(QColor::HexArgb)));
    badge_->hide();
    titleRow->addWidget(badge_);
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    detail_ = addLabel(QString(), this);
    detail_->setObjectName(QStringLiteral("detail"));
    detail_->setWordWrap(true);
    QFont caption = detail_->font();
    caption.setPointSizeF(caption.pointSizeF() - 1.5);
    detail_->setFont(caption);
    detail_->setStyleSheet(colouredStyle(secondaryTextColor(palette())));
    detail_->hide();
    column->addWidget(detail_);
    row->addLayout(column, 1);

    row->addSpacing(8);
    shortcut_ = addLabel(QString(), this);
    shortcut_->setObjectName(QStringLiteral("shortcut"));
    shortcut_->setStyleSheet(colouredStyle(secondaryTextColor(palette())));
    shortcut_->hide();
    row->addWidget(shortcut_, 0, Qt::AlignTop);
    updateAccessibleName();
}

QString MenuRow::title() const
{
    return title_->text();
}

std::optional<QString> MenuRow::detail() const
{
    // Tests the label's own hidden flag, so a detail set before the panel is shown is already
    // reported.
    return detail_->isHidden() ? std::nullopt : std::optional<QString>(detail_->text());
}

void MenuRow::setDetail(const std::optional<QString>& detail)
{
    detail_->setText(detail.value_or(QString()));
    // Presence decides, not content: an empty string still shows a second line, while no value
    // hides it and gives its space back.
    detail_->setVisible(detail.has_value());
    updateAccessibleName();
    // The row's height depends on the second line, so the surrounding layout has to ask for the
    // size hint again.
    updateGeometry();
}

void MenuRow::setShortcut(const QString& shortcut)
{
    shortcut_->setText(shortcut);
    // Here an empty text is what hides the label, unlike in setDetail().
    shortcut_->setVisible(!shortcut.isEmpty());
}

void MenuRow::setBadge(const QString& badge)
{
    badge_->setText(badge);
    badge_->setVisible(!badge.isEmpty());
}

void MenuRow::updateAccessibleName()
{
    const auto second = detail();
    // Title "Copy Last Response" with detail "Copied" is read out as "Copy Last Response. Copied";
    // without a detail the title stands alone.
    setAccessibleName(second ? title() + QStringLiteral(". ") + *second : title());
}

} // namespace vellumbry::app
