/*
 * Lays out the timing chart as rows of name, bar and duration, with a grid of facts below a
 * divider. The view computes the chart once, and each bar refers to it and asks for its rectangle
 * whenever it paints, so the bars follow the width without any signal between them.
 */
#include "response/TimingView.h"

#include "response/ViewParts.h"

#include "widgets/Colors.h"
#include "widgets/PlainText.h"
#include "widgets/ThemeTint.h"

#include "transport/HTTPResponse.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vellumbry::app {

namespace {

// The same fixed widths in each row give the bars one left edge and one length, without which they
// would not share a time scale.
constexpr int phaseLabelWidth = 80;
constexpr int durationWidth = 70;

} // namespace

// The phase is the bar's own, but the chart is held by reference: it must stay alive as long as
// the bar can be painted or asked for its rectangle.
TimingBar::TimingBar(const TimingChart& chart, TimingChart::Phase phase, QWidget* parent)
    : QWidget(parent)
    , chart_(chart)
    , phase_(std::move(phase))
{
    setFixedHeight(14);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QRectF TimingBar::barRect() const
{
    const TimingChart::Bar bar = chart_.bar(phase_, width());
    return QRectF(bar.x, 0, bar.width, height());
}

void TimingBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = SystemColor::blue.resolve(palette());
    fill.setAlphaF(0.75F);
    QPainterPath path;
    path.addRoundedRect(barRect(), 3, 3);
    painter.fillPath(path, fill);
}

// The bars refer to the member chart_, so it has to be set before the rows are made; a local chart
// would leave them with a dangling reference.
TimingView::TimingView(const HTTPResponse& response, QWidget* parent)
    : ReadableArea(QStringLiteral("Timing"), parent)
    , chart_(timingChart(response.timing))
{
    setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, which is what lets the bars stretch and shrink with
    // the view.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);

    for (const TimingChart::Phase& phase : chart_.phases) {
        auto* row = new QWidget(content);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        QLabel* label = plainLabel(phase.label, row);
        label->setFixedWidth(phaseLabelWidth);
        QLabel* duration = plainLabel(phase.duration, row);
        duration->setFixedWidth(durationWidth);
        duration->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(label);
        line->addWidget(new TimingBar(chart_, phase, row), 1);
        line->addWidget(duration);
        row->setAccessibleName(phase.accessibleName);
        layout->addWidget(row);
    }
    layout->addWidget(partDivider(content));

    auto* facts = new QGridLayout;
    facts->setHorizontalSpacing(16);
    facts->setVerticalSpacing(6);
    int row = 0;
    for (const TimingFact& fact : timingFacts(response)) {
        QLabel* label = plainLabel(fact.label, content);
        tintText(label, ThemeColor::secondaryText());
        QLabel* value = plainLabel(fact.value, content);
        if (fact.selectable)
            value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        facts->addWidget(label, row, 0);
        facts->addWidget(value, row, 1);
        ++row;
    }
    // An empty third column takes the spare width, so the values stay next to their labels.
    facts->setColumnStretch(2, 1);
    layout->addLayout(facts);
    // Takes the spare height, so the rows stay at the top instead of spreading out.
    layout->addStretch(1);
    // Called last, when the content already has its layout, as QScrollArea advises.
    setWidget(content);
}

} // namespace vellumbry::app
