/*
 * Draws the list's apps as clickable rows in a rounded group that scrolls, with a footer below.
 * The constructor builds the fixed widgets once; rebuildRows() alone fills the row layout, first
 * at construction and then on each appsChanged. Showing the view asks the list for a refresh,
 * whose new apps come back through that same signal, and a click hands the row's link to the
 * openURL callback.
 */
#include "VindalorListView.h"

#include "VindalorRow.h"
#include "VindalorStrings.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vellumbry::app {

namespace {

// The rounded group the rows sit in, as a grouped form draws its section.
class RowGroup : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-pixel inset puts the one-pixel outline on pixel centres: a width of 100 gives
        // edges at 0.5 and 99.5. Without it half the line would fall outside the widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(shape, palette().color(QPalette::Base));
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawPath(shape);
    }
};

QFrame* separator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Midlight);
    return line;
}

} // namespace

// The list is held by reference and has to outlive the view.
VindalorListView::VindalorListView(VindalorList& list, OpenURL openURL, QWidget* parent)
    : QWidget(parent)
    , list_(list)
    , openURL_(std::move(openURL))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(8);
    group_ = new RowGroup(content);
    rows_ = new QVBoxLayout(group_);
    rows_->setContentsMargins(0, 4, 0, 4);
    rows_->setSpacing(0);
    column->addWidget(group_);

    footer_ = new QLabel(VindalorStrings::footer(list_.config().isDirect), content);
    footer_->setTextFormat(Qt::PlainText);
    footer_->setWordWrap(true);
    footer_->setContentsMargins(12, 0, 12, 0);
    QFont caption = footer_->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    footer_->setFont(caption);
    footer_->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(footer_);
    column->addStretch(1);
    scroll->setWidget(content);

    // The list loaded its local copy before this connection existed, so the first fill is a direct
    // call.
    connect(&list_, &VindalorList::appsChanged, this, &VindalorListView::rebuildRows);
    rebuildRows();
}

void VindalorListView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Asked on every show: the list ignores it while a refresh is running, and the loader while
    // its last check is recent.
    list_.refresh();
}

void VindalorListView::rebuildRows()
{
    // A layout item does not own its widget, so both are deleted; takeAt returns null once the
    // layout is empty, which ends the loop.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    std::vector<VindalorRowContent> contents;
    const QString language = VindalorStrings::menuLanguage();
    for (const VindalorEntry& entry : list_.apps()) {
        if (auto content = rowContent(entry, list_.config().utmSource, language))
            contents.push_back(std::move(*content));
    }
    if (list_.config().isDirect)
        contents.push_back(seeAllRowContent(list_.config().utmSource));
    for (std::size_t index = 0; index < contents.size(); ++index) {
        if (index > 0)
            rows_->addWidget(separator(group_));
        auto* row = new VindalorRow(contents[index], group_);
        // The link is copied into the handler because contents ends with this function.
        connect(row, &QAbstractButton::clicked, this, [this, link = contents[index].link] { openURL_(link); });
        rows_->addWidget(row);
    }
    // An empty group would still paint its frame, so it is hidden; the footer stays.
    group_->setVisible(!contents.empty());
}

} // namespace vellumbry::app
