/*
 * Shows the session's log as a list above a detail area and keeps both in step while the log
 * grows. The model holds only ids and cached texts and reads the entries from the session, so
 * follow() has to run after a log change before rows and entries match again. A change goes
 * through entriesChanged(), which updates the rows at once and leaves page and detail to refresh()
 * when a short timer ends. A row picked by the user sets selection_ and refreshes directly.
 * following_ marks changes made by the code itself.
 */
#include "mcp/MCPExchangeView.h"

#include "MCPSession.h"
#include "mcp/MCPExchangeText.h"
#include "widgets/EmptyStatePanel.h"
#include "widgets/FocusTellingList.h"
#include "widgets/Icons.h"
#include "widgets/PlainText.h"
#include "widgets/TextFormats.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFontDatabase>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vellumbry::app {

namespace {

// Drops what is finer than a millisecond; the result is in local time.
QDateTime dateTime(std::chrono::system_clock::time_point date)
{
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count());
}

// A row: the direction's symbol in its colour, the summary in the code font, and the time of
// day at the far end in the secondary colour.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem base = option;
        initStyleOption(&base, index);
        const QString time = index.data(MCPExchangeListModel::timeRole).toString();
        const QFontMetrics timeMetrics(option.font);
        const int timeWidth = timeMetrics.horizontalAdvance(time) + 12;
        // Narrowing the base rectangle makes the summary elide before the time column. With a time
        // 50 pixels wide, the column takes 62: 6 to the right of the text and 6 to its left.
        base.rect.setRight(base.rect.right() - timeWidth);
        QStyledItemDelegate::paint(painter, base, index);
        // The pen and font set below are undone by restore(), since the view paints its other rows
        // with the same painter.
        painter->save();
        QRect timeRect = option.rect;
        timeRect.setLeft(option.rect.right() - timeWidth);
        timeRect.setRight(option.rect.right() - 6);
        const bool selected = option.state & QStyle::State_Selected;
        painter->setPen(
            selected ? option.palette.color(QPalette::HighlightedText) : secondaryTextColor(option.palette));
        painter->setFont(option.font);
        painter->drawText(timeRect, Qt::AlignRight | Qt::AlignVCenter, time);
        painter->restore();
    }
};

} // namespace

// --- List model

MCPExchangeListModel::MCPExchangeListModel(const MCPSession& session, QObject* parent)
    : QAbstractListModel(parent)
    , session_(session)
{
    // Entries logged before the view existed become rows without an insert signal, as no view is
    // attached yet. times_ has one slot for each id and must change size together with ids_.
    for (const MCPLogEntry& entry : session_.log())
        ids_.push_back(entry.id);
    times_.resize(ids_.size());
}

// Counts ids_ and not the log, so the number changes only between the begin and end calls of
// follow(), as Qt requires. Below a valid parent there is nothing, because the list is flat.
int MCPExchangeListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(ids_.size());
}

QVariant MCPExchangeListModel::data(const QModelIndex& index, int role) const
{
    const auto& log = session_.log();
    const auto row = static_cast<std::size_t>(index.row());
    // Between a log change and the next follow() the log and ids_ can differ in length, so the row
    // must be inside both before either is indexed.
    if (!index.isValid() || row >= log.size() || row >= ids_.size())
        return {};
    const MCPLogEntry& entry = log[row];
    switch (role) {
    case Qt::DisplayRole:
        return qString(MCPExchangeText::listedText(entry));
    case Qt::DecorationRole: {
        auto symbol = symbols_.find(entry.direction);
        if (symbol == symbols_.end())
            symbol = symbols_
                         .emplace(entry.direction,
                             symbolIcon(MCPExchangeText::symbol(entry.direction),
                                 MCPExchangeText::symbolColor(entry.direction).resolve(QApplication::palette())))
                         .first;
        return symbol->second;
    }
    case Qt::AccessibleTextRole:
        return qString(std::string(MCPExchangeText::word(entry.direction)) + ", " + MCPExchangeText::listedText(entry));
    case Qt::FontRole:
        return QFontDatabase::systemFont(QFontDatabase::FixedFont);
    case timeRole:
        // An empty string means not formatted yet. follow() fills new slots with empty strings, so
        // a time is formatted on its first request.
        if (times_[row].isEmpty())
            times_[row] = timeOfDayText(dateTime(entry.date));
        return times_[row];
    case idRole:
        return qString(entry.id.text());
    default:
        return {};
    }
}

// Compares ids_ with the log and reports the smallest change it can prove. With ids a, b, c and a
// log of b, c, d, dropped is 1, row 0 is removed and row 2 is inserted. When the ends of the
// overlap don't line up, the whole model is reset, which costs the view its current row and
// selection.
void MCPExchangeListModel::follow()
{
    const auto& log = session_.log();
    // Checks only the first and last kept ids, not those between, so the cost doesn't grow with
    // the log. It relies on the log changing at its ends.
    const auto same = [&log, this](std::size_t dropped) {
        const std::size_t kept = ids_.size() - dropped;
        return kept <= log.size()
            && (kept == 0 || (ids_[dropped] == log.front().id && ids_.back() == log[kept - 1].id));
    };
    // Entries trimmed from the front, then entries appended: the usual way the log moves.
    std::size_t dropped = 0;
    if (!log.empty() && !ids_.empty()) {
        const auto front = std::find(ids_.begin(), ids_.end(), log.front().id);
        // A front entry that isn't known means that no old row can be matched, which dropped equal
        // to the size expresses; the condition below then takes the reset path.
        dropped = front == ids_.end() ? ids_.size() : static_cast<std::size_t>(front - ids_.begin());
    }
    if (log.empty() || ids_.empty() || dropped == ids_.size() || !same(dropped)) {
        // An unchanged log, including one that is empty on both sides, must not cause a reset.
        if (ids_.size() == log.size()
            && std::equal(ids_.begin(), ids_.end(), log.begin(),
                [](const UUID& id, const MCPLogEntry& entry) { return id == entry.id; }))
            return;
        beginResetModel();
        ids_.clear();
        for (const MCPLogEntry& entry : log)
            ids_.push_back(entry.id);
        times_.assign(ids_.size(), QString());
        endResetModel();
        return;
    }
    // Rows are removed before new ones are inserted, so that ids_.size() is then both the first
    // new row and the first log index still to be added.
    if (dropped) {
        beginRemoveRows({}, 0, static_cast<int>(dropped) - 1);
        ids_.erase(ids_.begin(), ids_.begin() + static_cast<std::ptrdiff_t>(dropped));
        times_.erase(times_.begin(), times_.begin() + static_cast<std::ptrdiff_t>(dropped));
        endRemoveRows();
    }
    if (log.size() > ids_.size()) {
        beginInsertRows({}, static_cast<int>(ids_.size()), static_cast<int>(log.size()) - 1);
        for (std::size_t index = ids_.size(); index < log.size(); ++index)
            ids_.push_back(log[index].id);
        times_.resize(ids_.size());
        endInsertRows();
    }
}

// --- View

MCPExchangeView::MCPExchangeView(MCPSession& session, QWidget* parent)
    : QWidget(parent)
    , session_(session)
    , model_(new MCPExchangeListModel(session, this))
{
    setObjectName(QStringLiteral("mcpExchange"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    layout->addWidget(stack_);
    empty_ = new EmptyStatePanel(QStringLiteral("Nothing Yet"), "arrow.left.arrow.right",
        QStringLiteral("The JSON-RPC messages to and from the server show up here."), stack_);
    stack_->addWidget(empty_);

    split_ = new QSplitter(Qt::Vertical, stack_);
    split_->setChildrenCollapsible(false);
    list_ = new FocusTellingList<QListView>(split_);
    list_->setObjectName(QStringLiteral("exchangeList"));
    list_->setAccessibleName(QStringLiteral("Messages"));
    // The selection model comes into being with setModel(), so the connection to currentChanged
    // further down has to follow this line.
    list_->setModel(model_);
    list_->setItemDelegate(new RowDelegate(list_));
    // Lets the list measure one row and use its size for the others, which matters for a long log.
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setMinimumHeight(120);
    list_->setTextElideMode(Qt::ElideRight);
    detail_ = new QPlainTextEdit(split_);
    detail_->setObjectName(QStringLiteral("exchangeDetail"));
    detail_->setAccessibleName(QStringLiteral("Message text"));
    detail_->setReadOnly(true);
    detail_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    detail_->setMinimumHeight(120);
    detail_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    detail_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    detail_->document()->setDocumentMargin(10);
    split_->addWidget(list_);
    split_->addWidget(detail_);
    stack_->addWidget(split_);

    split_->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copy = new QAction(QStringLiteral("Copy All as JSON Lines"), split_);
    connect(copy, &QAction::triggered, this, &MCPExchangeView::copyAll);
    auto* clearAction = new QAction(QStringLiteral("Clear"), split_);
    connect(clearAction, &QAction::triggered, this, &MCPExchangeView::clear);
    split_->addAction(copy);
    split_->addAction(clearAction);
    // With this policy the two children pass a context menu request on to the splitter, whose
    // actions then form the menu. Otherwise the text area would open its own editing menu.
    list_->setContextMenuPolicy(Qt::NoContextMenu);
    detail_->setContextMenuPolicy(Qt::NoContextMenu);

    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        // Rows moving under the current one as the log changes are no choice of the user's.
        if (following_)
            return;
        // An invalid current row leaves selection_ as it was. The id is stored and not the row,
        // since row numbers shift when old entries are trimmed.
        if (current.isValid())
            selection_ = UUID::parse(utf8(current.data(MCPExchangeListModel::idRole).toString()));
        refresh();
    });
    frame_ = new QTimer(this);
    frame_->setSingleShot(true);
    frame_->setInterval(frameMilliseconds);
    connect(frame_, &QTimer::timeout, this, [this] {
        // The detail is brought up to date while painting is still off, so list and detail appear
        // together in one repaint.
        refresh();
        stack_->setUpdatesEnabled(true);
    });
    connect(&session_, &MCPSession::changed, this, &MCPExchangeView::entriesChanged);
    // Sets the first page and detail, and needs the widgets above to exist.
    refresh();
}

const MCPLogEntry* MCPExchangeView::shownEntry() const
{
    return MCPExchangeText::shownEntry(session_.log(), selection_);
}

// Doesn't move the list's current row. An id that isn't in the log is dropped again by refresh(),
// and none makes the detail follow the newest entry.
void MCPExchangeView::select(const std::optional<UUID>& id)
{
    selection_ = id;
    refresh();
}

bool MCPExchangeView::showsEmptyState() const
{
    return stack_->currentWidget() == empty_;
}

void MCPExchangeView::copyAll() const
{
    QApplication::clipboard()->setText(qString(MCPExchangeText::jsonLines(session_.log())));
}

// Touches no widget itself; the rows catch up in entriesChanged().
void MCPExchangeView::clear()
{
    session_.clearLog();
}

void MCPExchangeView::entriesChanged()
{
    // Removing rows or resetting the model can change the current index, and the handler in the
    // constructor would store that as a choice.
    following_ = true;
    model_->follow();
    following_ = false;
    // A running timer isn't restarted, so a steady stream of entries can't put off the repaint;
    // whatever arrives within the 16 milliseconds shares it.
    if (frame_->isActive())
        return;
    // Painting stays off until the timer's handler turns it on again, so the timer must be started
    // whenever this is called.
    stack_->setUpdatesEnabled(false);
    frame_->start();
}

void MCPExchangeView::refresh()
{
    stack_->setCurrentWidget(session_.log().empty() ? static_cast<QWidget*>(empty_) : split_);
    const MCPLogEntry* shown = shownEntry();
    // A chosen entry that left the log is forgotten: the detail follows the newest again.
    if (selection_ && (!shown || shown->id != *selection_)) {
        // The choice is reset before the list's selection is cleared, and following_ keeps that
        // clearing from calling refresh() again from inside itself.
        selection_.reset();
        following_ = true;
        list_->selectionModel()->clear();
        following_ = false;
    }
    const std::optional<UUID> showing = shown ? std::optional(shown->id) : std::nullopt;
    // Setting the text again would lose the reader's scroll position and text selection, so the
    // detail is left alone while the same entry is shown.
    if (showing == detailShows_)
        return;
    detailShows_ = showing;
    detail_->setPlainText(shown ? qString(shown->text) : QString(MCPExchangeText::noEntry.data()));
}

} // namespace vellumbry::app
