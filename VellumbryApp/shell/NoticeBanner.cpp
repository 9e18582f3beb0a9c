/*
 * Keeps a capsule-shaped label in step with the model's notice. Each noticeChanged runs follow(),
 * which starts the fade and slide from the present opacity and position, so a change midway does
 * not start over. The widget stays visible during its way out and hides once the fade has ended at
 * zero. A click only asks the model to clear its notice; the banner moves when the model signals
 * the change.
 */
#include "NoticeBanner.h"

#include "AppModel.h"
#include "widgets/Announcement.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>

namespace vellumbry::app {

NoticeBanner::NoticeBanner(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , label_(new QLabel(this))
    , opacity_(new QGraphicsOpacityEffect(this))
    , fade_(new QPropertyAnimation(opacity_, "opacity", this))
    , slide_(new QPropertyAnimation(this, "pos", this))
{
    setObjectName(QStringLiteral("notice"));
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(QMargins(14, 8, 14, 8) + shadowRoom);
    layout->addWidget(label_);
    setGraphicsEffect(opacity_);
    fade_->setDuration(200);
    fade_->setEasingCurve(QEasingCurve::OutCubic);
    slide_->setDuration(200);
    slide_->setEasingCurve(QEasingCurve::OutCubic);
    // stop() does not emit finished, so a fade-out cut short by a new notice never hides the
    // banner. The opacity tells a finished fade-out from a finished fade-in.
    connect(fade_, &QPropertyAnimation::finished, this, [this] {
        if (opacity_->opacity() == 0)
            hide();
    });
    connect(&model_, &AppModel::noticeChanged, this, &NoticeBanner::follow);
    parent->installEventFilter(this);
    opacity_->setOpacity(0);
    hide();
    // A notice set before the connection was made has sent no signal here.
    if (model_.notice())
        follow();
}

QRect NoticeBanner::capsule() const
{
    return geometry().marginsRemoved(shadowRoom);
}

QString NoticeBanner::text() const
{
    // During the way out the widget is still visible, but the model holds no notice, so this is
    // already empty.
    return isVisible() && model_.notice() ? label_->text() : QString();
}

void NoticeBanner::follow()
{
    fade_->stop();
    slide_->stop();
    // In from the bottom edge and out to it, fading as it goes.
    const QPoint below(x(), parentWidget()->height());
    if (!model_.notice()) {
        fade_->setStartValue(opacity_->opacity());
        fade_->setEndValue(0.0);
        fade_->start();
        slide_->setStartValue(pos());
        slide_->setEndValue(below);
        slide_->start();
        return;
    }
    // Must be read before show(). A banner still on its way out counts as visible: it jumps back
    // to its place and only fades in again.
    const bool arriving = !isVisible();
    // Screen readers are told the notice by the model's announcement, once the focus settles.
    label_->setText(QString::fromStdString(*model_.notice()));
    setAccessibleName(label_->text());
    // Comes before the slide is set up, which takes pos() as its end.
    place();
    show();
    raise();
    fade_->setStartValue(opacity_->opacity());
    fade_->setEndValue(1.0);
    fade_->start();
    if (arriving) {
        slide_->setStartValue(QPoint(pos().x(), parentWidget()->height()));
        slide_->setEndValue(pos());
        slide_->start();
    }
}

QAccessibleInterface* NoticeBanner::makeAccessibleInterface()
{
    return new NotificationAccessible(*this, true, QAccessible::StatusBar);
}

void NoticeBanner::place()
{
    const QWidget* host = parentWidget();
    // One line while it fits, wrapped within the window otherwise.
    const int widest = std::max(160, host->width() - 80) - 28;
    const int textWidth = label_->fontMetrics().horizontalAdvance(label_->text()) + 2;
    // In a host 800 wide the limit is 720 - 28 = 692, the 28 being the layout's side padding; a
    // host 200 wide still gets 160 - 28 = 132.
    label_->setFixedWidth(std::min(textWidth, widest));
    adjustSize();
    // The shadow's room is added back so that the distance counts from the capsule: with a host
    // 600 high and a widget 42 high, y is 546 and the capsule ends at 582, 18 above the edge.
    move((host->width() - width()) / 2, host->height() - height() + shadowRoom.bottom() - bottomDistance);
}

bool NoticeBanner::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place();
    return QWidget::eventFilter(watched, event);
}

void NoticeBanner::mousePressEvent(QMouseEvent*)
{
    model_.clearNotice();
}

void NoticeBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect().marginsRemoved(shadowRoom)).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = std::min(capsule.height() / 2, 18.0);
    // The shadow: black at a third, 2 pixels down, blurred over 4 pixels by rings that fade out.
    painter.setPen(Qt::NoPen);
    // Spreads run from 3.5 down to 0.5, each ring at alpha 21. Where all four overlap they build
    // up to nearly a third; the outer edge has one.
    for (int ring = 4; ring >= 1; --ring) {
        const qreal spread = ring - 0.5;
        painter.setBrush(QColor(0, 0, 0, 84 / 4));
        const QRectF shade = capsule.translated(0, 2).adjusted(-spread, -spread, spread, spread);
        painter.drawRoundedRect(shade, radius + spread, radius + spread);
    }
    QColor fill = palette().color(QPalette::ToolTipBase);
    fill.setAlpha(240);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(capsule, radius, radius);
}

} // namespace vellumbry::app
