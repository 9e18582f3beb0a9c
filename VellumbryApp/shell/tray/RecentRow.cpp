/*
 * Shows one recent send and keeps its status current. The constructor lays out the fixed parts
 * from the history item, then connects the RunState's changed signal to updateStatus(), which
 * redraws the status from statusCode() and statusText(). Those two ask the live run first and the
 * history entry second. Spinner animates itself with a timer that exists only while it is shown.
 */
#include "RecentRow.h"

#include "PanelColors.h"

#include "RunState.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace vellumbry::app {

namespace {

constexpr int methodWidth = 44;
constexpr int statusWidth = 34;

QString inQuotes(const std::string& name)
{
    return QStringLiteral("\u201C") + QString::fromStdString(name) + QStringLiteral("\u201D");
}

} // namespace

RecentRow::RecentRow(AppModel::RecentSend item, RunState& state, const QString& shortcut, QWidget* parent)
    : MenuRowStyle(parent)
    , item_(std::move(item))
    , state_(&state)
{
    setObjectName(QStringLiteral("recent"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 5, 8, 5);
    row->setSpacing(8);

    // The item parameter has been moved from by now, so everything from here on reads item_.
    const QString method = QString::fromStdString(item_.request.method);
    method_ = addLabel(method, this);
    method_->setObjectName(QStringLiteral("method"));
    QFont methodFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    methodFont.setPointSizeF(9.5);
    methodFont.setBold(true);
    method_->setFont(methodFont);
    method_->setFixedWidth(methodWidth);
    method_->setStyleSheet(
        QStringLiteral("color: %1;").arg(panelMethodColor(item_.request.method).resolve(palette()).name()));
    row->addWidget(method_);

    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    name_ = addLabel(QString::fromStdString(item_.request.name), this);
    name_->setObjectName(QStringLiteral("name"));
    names->addWidget(name_);
    collection_ = addLabel(QString::fromStdString(item_.workspace->collection().name), this);
    collection_->setObjectName(QStringLiteral("collection"));
    QFont caption = collection_->font();
    caption.setPointSizeF(caption.pointSizeF() - 1.5);
    collection_->setFont(caption);
    collection_->setStyleSheet(QStringLiteral("color: %1;").arg(secondaryTextColor(palette()).name()));
    names->addWidget(collection_);
    row->addLayout(names, 1);
    row->addSpacing(6);

    shortcut_ = addLabel(shortcut, this);
    shortcut_->setObjectName(QStringLiteral("shortcut"));
    shortcut_->setStyleSheet(QStringLiteral("color: %1;").arg(secondaryTextColor(palette()).name()));
    shortcut_->setVisible(!shortcut.isEmpty());
    row->addWidget(shortcut_);

    auto* statusBox = new QWidget(this);
    statusBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The minimum width holds the column's place when the label and the spinner swap, and the
    // stretch keeps either one at the right edge.
    statusBox->setMinimumWidth(statusWidth);
    auto* statusLayout = new QHBoxLayout(statusBox);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->addStretch(1);
    status_ = addLabel(QString(), statusBox);
    status_->setObjectName(QStringLiteral("status"));
    QFont statusFont = caption;
    statusFont.setBold(true);
    status_->setFont(statusFont);
    statusLayout->addWidget(status_);
    spinner_ = new Spinner(statusBox);
    spinner_->setObjectName(QStringLiteral("spinner"));
    statusLayout->addWidget(spinner_);
    row->addWidget(statusBox);

    setToolTip(QStringLiteral("Send ") + inQuotes(item_.request.name) + QStringLiteral(" again"));
    connect(&state, &RunState::changed, this, &RecentRow::updateStatus);
    // The signal reports only later changes, so the first status has to be filled in here.
    updateStatus();
}

std::optional<std::int64_t> RecentRow::statusCode() const
{
    if (state_ && state_->response)
        return state_->response->status;
    // A live error outranks the history: an entry recorded with 200 whose new run fails gives no
    // code, not the old 200.
    if (state_ && state_->error)
        return std::nullopt;
    if (item_.entry.status)
        return *item_.entry.status;
    return std::nullopt;
}

bool RecentRow::statusFailed() const
{
    // Having no code is what counts as failed; a response with status 500 is not failed here,
    // though it gets the same colour.
    return !statusCode().has_value();
}

QString RecentRow::statusText() const
{
    // Follows the same order as statusCode(), so that text and colour describe the same run.
    if (state_ && state_->response)
        return QString::number(state_->response->status);
    if (state_ && state_->error)
        return QStringLiteral("Failed");
    return QString::fromStdString(item_.entry.statusText());
}

bool RecentRow::showsSpinner() const
{
    // Reads the spinner's own flag, which is right even while the panel is closed.
    return !spinner_->isHidden();
}

QString RecentRow::shortcut() const
{
    return shortcut_->text();
}

void RecentRow::updateStatus()
{
    // state_ becomes null when the RunState is destroyed; the row then shows the history's status
    // without a spinner.
    const bool running = state_ && state_->running;
    spinner_->setVisible(running);
    status_->setVisible(!running);
    // The text, colours and accessible name are set during a run too, although the label is hidden
    // then.
    const QString text = statusText();
    status_->setText(text);
    QColor colour = panelStatusColor(statusCode(), statusFailed()).resolve(palette());
    QColor fill = colour;
    fill.setAlphaF(0.16F);
    status_->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 7px; padding: 1px 5px;")
                               .arg(colour.name(), fill.name(QColor::HexArgb)));
    setAccessibleName(QStringLiteral("Send ") + QString::fromStdString(item_.request.method) + QLatin1Char(' ')
        + QString::fromStdString(item_.request.name) + QStringLiteral(" again, last status ") + text);
}

Spinner::Spinner(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

void Spinner::showEvent(QShowEvent*)
{
    // A non-zero id means a timer is already running; a second one would turn the arc faster and
    // lose the first id.
    if (timer_ == 0)
        timer_ = startTimer(80);
}

void Spinner::hideEvent(QHideEvent*)
{
    if (timer_ != 0)
        killTimer(timer_);
    // Zero marks that no timer runs, which lets the next showEvent() start one.
    timer_ = 0;
}

void Spinner::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timer_)
        return;
    // 30 degrees every 80 ms makes a full turn in 12 steps, about one second; after 330 the angle
    // returns to 0.
    angle_ = (angle_ + 30) % 360;
    update();
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(secondaryTextColor(palette()), 2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // drawArc() counts in sixteenths of a degree, anticlockwise, so the negated start turns the
    // arc clockwise: an angle of 30 starts at -480. The span of 270 degrees leaves a quarter open,
    // and the inset keeps the round pen inside the widget.
    painter.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -angle_ * 16, 270 * 16);
}

} // namespace vellumbry::app
