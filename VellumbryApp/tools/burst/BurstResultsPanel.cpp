/*
 * Shows a burst's figures as a headline, four cells, a rate line and one row per outcome. The
 * constructor makes the fixed labels once; show() fills them and builds the rows anew. Object
 * names and accessible names are working data here: show(), cellValue() and rows() read captions
 * and texts back from them, so a renamed widget changes what these return.
 */
#include "tools/burst/BurstResultsPanel.h"

#include "tools/burst/BurstTexts.h"

#include "widgets/Colors.h"
#include "widgets/PlainText.h"
#include "widgets/ReadableArea.h"
#include "widgets/ThemeTint.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vellumbry::app {

namespace {

// The base font has to be sized in points: 10 pt at 0.85 gives 8.5 pt, while a font sized in
// pixels has a pointSizeF() of -1.
QFont scaled(const QFont& base, double factor, bool semibold)
{
    QFont font = base;
    font.setPointSizeF(font.pointSizeF() * factor);
    if (semibold)
        font.setWeight(QFont::DemiBold);
    return font;
}

// A row read by accessibility as one element: its texts joined.
QWidget* rowWidget(QWidget* parent, const QString& accessibleName)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("burstRow"));
    row->setAccessibleName(accessibleName);
    return row;
}

} // namespace

QAccessibleInterface* BurstResultsPanel::makeAccessibleInterface()
{
    return new ReadableGroupAccessible(*this);
}

BurstResultsPanel::BurstResultsPanel(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("burstResults"));
    setAccessibleName(QStringLiteral("Burst results"));
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    headline_ = plainLabel(QString(), this);
    headline_->setObjectName(QStringLiteral("burstHeadline"));
    headline_->setFont(scaled(font(), 1.0, true));
    headline_->setWordWrap(true);
    column->addWidget(headline_);

    auto* cells = new QHBoxLayout;
    cells->setSpacing(18);
    cells->addWidget(makeCell(QStringLiteral("Median"), median_));
    cells->addWidget(makeCell(QStringLiteral("95th percentile"), percentile95_));
    cells->addWidget(makeCell(QStringLiteral("Fastest"), fastest_));
    cells->addWidget(makeCell(QStringLiteral("Slowest"), slowest_));
    cells->addStretch(1);
    column->addLayout(cells);

    rate_ = plainLabel(QString(), this);
    rate_->setObjectName(QStringLiteral("burstRate"));
    tintText(rate_, ThemeColor::secondaryText());
    column->addWidget(rate_);

    rows_ = new QVBoxLayout;
    rows_->setSpacing(4);
    column->addLayout(rows_);
}

// Sets `value` to a label whose parent is the cell, and names the cell after its caption. show()
// and cellValue() go from a label to its parent for that name, so no widget may come between them.
QWidget* BurstResultsPanel::makeCell(const QString& caption, QLabel*& value)
{
    auto* cell = new QWidget(this);
    cell->setObjectName(caption);
    auto* stack = new QVBoxLayout(cell);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(2);
    QLabel* captionLabel = plainLabel(caption, cell);
    captionLabel->setFont(scaled(font(), 0.85, false));
    tintText(captionLabel, ThemeColor::secondaryText());
    stack->addWidget(captionLabel);
    value = plainLabel(QString(), cell);
    value->setFont(scaled(font(), 1.35, true));
    stack->addWidget(value);
    return cell;
}

// Fills the panel but doesn't make it visible; since it hides QWidget::show(), callers use
// setVisible() for that.
void BurstResultsPanel::show(const BurstSummary& summary)
{
    headline_->setText(qString(BurstTexts::headline(summary)));
    // One list serves all four cells. Its front is taken as the fastest time and its back as the
    // slowest, so it has to come in ascending order: 0.003, 0.005, 0.02 gives 0.003 and 0.02.
    const std::vector<double> latencies = summary.latencies();
    const auto end = [&](bool last) {
        // front() and back() may not be called on an empty list, so a burst without times gives
        // nullopt here.
        return latencies.empty() ? std::nullopt : std::optional(last ? latencies.back() : latencies.front());
    };
    const std::pair<QLabel*, std::optional<double>> values[] = {
        { median_, Burst::median(latencies) },
        { percentile95_, Burst::percentile(latencies, 95) },
        { fastest_, end(false) },
        { slowest_, end(true) },
    };
    for (const auto& [label, seconds] : values) {
        label->setText(qString(Burst::durationText(seconds)));
        QWidget* cell = label->parentWidget();
        // Reads as "Median, 3 ms", the caption coming from the cell's object name.
        cell->setAccessibleName(cell->objectName() + QStringLiteral(", ") + label->text());
    }
    const QString rate = qString(BurstTexts::rate(summary));
    rate_->setText(rate);
    rate_->setVisible(!rate.isEmpty());

    // Without this a second run would add its rows below the first run's.
    clearRows();
    for (const auto& [code, count] : summary.statusCounts()) {
        const QString text = qString(BurstTexts::status(code));
        const QString counted = QString::number(count);
        QWidget* row = rowWidget(this, text + QStringLiteral(", ") + counted);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        auto* symbol = new QLabel(row);
        // Redirects count as answers: 302 gets the check mark, 404 and 500 the cross.
        const bool answered = code < 400;
        setSymbol(symbol, answered ? "checkmark.circle" : "xmark.octagon", 16, answered ? successColor : errorColor);
        symbol->setObjectName(answered ? QStringLiteral("checkmark.circle") : QStringLiteral("xmark.octagon"));
        line->addWidget(symbol);
        line->addWidget(plainLabel(text, row));
        line->addStretch(1);
        line->addWidget(plainLabel(counted, row));
        rows_->addWidget(row);
    }
    for (const auto& [message, count] : summary.errorCounts()) {
        const QString text = qString(BurstTexts::noAnswer(message));
        const QString counted = QString::number(count);
        QWidget* row = rowWidget(this, text + QStringLiteral(", ") + counted);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        QLabel* said = plainLabel(text, row);
        said->setWordWrap(true);
        tintText(said, errorColor);
        // A long message wraps in the stretched label, and the count stays level with its first
        // line.
        line->addWidget(said, 1, Qt::AlignTop);
        line->addWidget(plainLabel(counted, row), 0, Qt::AlignTop);
        rows_->addWidget(row);
    }
}

// takeAt() hands over the item but leaves its widget a child of the panel, so both are deleted,
// the widget first because the item leads to it. The loop ends on the null that an emptied layout
// returns.
void BurstResultsPanel::clearRows()
{
    while (QLayoutItem* item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// Matches the caption exactly; an unknown one gives an empty string.
QString BurstResultsPanel::cellValue(const QString& caption) const
{
    const QLabel* labels[] = { median_, percentile95_, fastest_, slowest_ };
    for (const QLabel* label : labels) {
        if (label->parentWidget()->objectName() == caption)
            return label->text();
    }
    return {};
}

QStringList BurstResultsPanel::rows() const
{
    QStringList names;
    for (int index = 0; index < rows_->count(); ++index) {
        if (const QWidget* row = rows_->itemAt(index)->widget())
            names << row->accessibleName();
    }
    return names;
}

void BurstResultsPanel::paintEvent(QPaintEvent* event)
{
    // A faint fill of the text colour, so the panel reads as one block in light and dark.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.06F);
    QPainterPath shape;
    // Inset by half a pixel so the smoothed edge stays inside the widget: a width of 200 is filled
    // from 0.5 to 199.5.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(shape, fill);
    QFrame::paintEvent(event);
}

} // namespace vellumbry::app
