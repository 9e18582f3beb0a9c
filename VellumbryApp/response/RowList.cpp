/*
 * Shows ListRow values of differing heights in a QListView, with selection, copying, a context
 * menu and a placeholder for an empty list. RowListModel owns the rows and remembers their
 * heights; RowDelegate asks it for a height and paints the row. Both go through arrange(), so what
 * is measured and what is painted agree as long as font and width are the same. Each change to the
 * rows goes through the model and then rowsChanged(), which updates the placeholder and may scroll
 * to the newest row.
 */
#include "response/RowList.h"

#include "widgets/CodeTheme.h"
#include "widgets/Icons.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>

namespace vellumbry::app {

QFont styledFont(TextStyle style, const QFont& base)
{
    // A font sized in pixels reports a point size of -1; 10 is taken instead. With a base of 13,
    // callout and code get 12 and caption 11; with a base of 8, caption stops at 7.
    const qreal size = base.pointSizeF() > 0 ? base.pointSizeF() : 10;
    switch (style) {
    case TextStyle::body:
        return base;
    case TextStyle::callout: {
        QFont font = base;
        font.setPointSizeF(std::max<qreal>(size - 1, 7));
        return font;
    }
    case TextStyle::caption: {
        QFont font = base;
        font.setPointSizeF(std::max<qreal>(size - 2, 7));
        return font;
    }
    case TextStyle::code: {
        // Only the size follows the base font here; everything else comes from codeFont().
        QFont font = codeFont();
        font.setPointSizeF(std::max<qreal>(size - 1, 7));
        return font;
    }
    }
    return base;
}

namespace {

constexpr int horizontalPadding = 12;
constexpr int verticalPadding = 5;
constexpr int symbolColumn = 16;
constexpr int gap = 8;
constexpr int lineGap = 2;
// A row shows this much of a text; copying the row gives all of it. Laying out megabytes in a list
// row would stall the window and show nothing anyone reads there.
constexpr qsizetype rowTextLimit = 20'000;

QFont fontOf(const RowText& text, const QFont& base)
{
    QFont font = styledFont(text.style, base);
    font.setWeight(text.weight);
    return font;
}

// A layout breaks lines only at the line separator: the line breaks of an event's data lines,
// a message or a header become that, so each line shows as a line of its own.
QString shownPart(const QString& text)
{
    // The cut comes before the line breaks are replaced, so that work too is bounded by the limit.
    QString shown = text.size() <= rowTextLimit ? text : text.left(rowTextLimit) + QChar(0x2026);
    // The pair must go first: replaced one by one, "\r\n" would become two separators and show an
    // empty line between.
    shown.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    shown.replace(QLatin1Char('\r'), QChar::LineSeparator);
    return shown;
}

// A text laid out in lines of at most `width`; at least one line high, also when empty.
struct LaidText {
    // Held by pointer because a QTextLayout can be neither copied nor moved, while a LaidText is
    // moved into the geometry.
    std::unique_ptr<QTextLayout> layout;
    qreal height = 0;
    qreal width = 0; // of the widest line
};

// Without wrapping, the text breaks only at its own line separators, and `width` in the result
// tells the caller how much room it really takes.
LaidText layOut(const RowText& text, const QFont& base, qreal width, bool wraps = true)
{
    LaidText laid;
    laid.layout = std::make_unique<QTextLayout>(shownPart(text.text), fontOf(text, base));
    QTextOption option;
    option.setWrapMode(wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    laid.layout->setTextOption(option);
    // Keeps the shaped glyphs after endLayout(), so drawing need not shape the text again.
    laid.layout->setCacheEnabled(true);
    laid.layout->beginLayout();
    for (QTextLine line = laid.layout->createLine(); line.isValid(); line = laid.layout->createLine()) {
        // The caller's width can be negative in a narrow window: 200 wide with a label of 190
        // leaves 188 - 210 = -22, which becomes 1.
        line.setLineWidth(std::max<qreal>(width, 1));
        line.setPosition(QPointF(0, laid.height));
        laid.height += line.height();
        laid.width = std::max(laid.width, line.naturalTextWidth());
    }
    laid.layout->endLayout();
    laid.height = std::max<qreal>(laid.height, QFontMetricsF(fontOf(text, base)).height());
    return laid;
}

// Where the parts of a row go within a width.
struct RowGeometry {
    struct Placed {
        LaidText text;
        QPointF at;
        ThemeColor color;
    };
    std::vector<Placed> texts;
    std::optional<QRectF> symbol;
    qreal height = 0;
};

// Works from the outside in. The end text is measured first because it narrows the texts; symbol
// and label then each push `left` to the right; heading and texts stack downwards from there.
// `bottom` keeps the lowest edge of these parts. In a row 400 wide with a label of 190 and no
// symbol or end, the texts start at 12 + 190 + 8 = 210 and get 388 - 210 = 178.
RowGeometry arrange(const ListRow& row, const QFont& base, qreal width)
{
    RowGeometry geometry;
    qreal left = horizontalPadding;
    const qreal right = width - horizontalPadding;
    const qreal top = verticalPadding;
    qreal bottom = top;

    std::optional<LaidText> end;
    if (row.end)
        end = layOut(*row.end, base, width, false);
    // With an end text 50 wide in a row of 400, the texts stop at 388 - 50 - 8 = 330.
    const qreal textRight = end ? right - end->width - gap : right;

    std::optional<qreal> firstLineHeight;
    if (row.symbol) {
        const qreal size = 14;
        // The 14 pixel symbol is centred in its 16 pixel column, one pixel in from the left, and
        // set one pixel down.
        geometry.symbol = QRectF(left + (symbolColumn - size) / 2, top + 1, size, size);
        left += symbolColumn + gap;
        bottom = std::max(bottom, top + size + 2);
    }
    if (row.label) {
        LaidText label = layOut(*row.label, base, row.labelWidth);
        bottom = std::max(bottom, top + label.height);
        // Read before the move below, which leaves `label` without its layout.
        firstLineHeight = label.layout->lineCount() ? label.layout->lineAt(0).height() : label.height;
        geometry.texts.push_back({ std::move(label), QPointF(left, top), row.label->color });
        left += row.labelWidth + gap;
    }

    qreal y = top;
    if (!row.heading.empty() || row.headingEnd) {
        qreal x = left;
        qreal lineHeight = 0;
        std::optional<LaidText> headingEnd;
        if (row.headingEnd)
            headingEnd = layOut(*row.headingEnd, base, width, false);
        for (const RowText& piece : row.heading) {
            LaidText laid = layOut(piece, base, width, false);
            lineHeight = std::max(lineHeight, laid.height);
            const qreal pieceWidth = laid.width;
            geometry.texts.push_back({ std::move(laid), QPointF(x, y), piece.color });
            x += pieceWidth + gap;
        }
        if (headingEnd) {
            lineHeight = std::max(lineHeight, headingEnd->height);
            const QPointF at(right - headingEnd->width, y);
            geometry.texts.push_back({ std::move(*headingEnd), at, row.headingEnd->color });
        }
        y += lineHeight + lineGap;
    }
    for (const RowText& text : row.texts) {
        LaidText laid = layOut(text, base, textRight - left);
        // A label has already set this; otherwise the first text does, and later texts leave it
        // alone.
        if (!firstLineHeight)
            firstLineHeight = laid.layout->lineCount() ? laid.layout->lineAt(0).height() : laid.height;
        const qreal height = laid.height;
        geometry.texts.push_back({ std::move(laid), QPointF(left, y), text.color });
        y += height + lineGap;
    }
    // Takes back the gap added after the last text, so it does not add to the bottom padding.
    if (!row.texts.empty())
        y -= lineGap;
    bottom = std::max(bottom, y);
    if (end) {
        // On the first line's baseline, more or less: both are one line high there.
        const qreal offset = firstLineHeight ? std::max<qreal>(0, (*firstLineHeight - end->height) / 2) : 0;
        const QPointF at(right - end->width, top + offset);
        bottom = std::max(bottom, at.y() + end->height);
        geometry.texts.push_back({ std::move(*end), at, row.end->color });
    }
    // Rounded up because sizeHint() casts to int: 27.25 must become 28, or the row would lose part
    // of its last pixel line.
    geometry.height = std::ceil(bottom + verticalPadding);
    return geometry;
}

} // namespace

// The rows of a RowList, with each row's height at the width it was last measured.
class RowListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const Entry& entry = rows_[static_cast<std::size_t>(index.row())];
        // The delegate paints from the ListRow itself, so the display role serves the view's
        // type-to-search, which thereby matches the spoken name.
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return entry.row.accessibleName;
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    // The index is not checked; it must lie between 0 and rowCount() - 1.
    const ListRow& row(int index) const { return rows_[static_cast<std::size_t>(index)].row; }

    // Measures only when width or font differs from the last time. The layouts made for measuring
    // are thrown away and just the number is kept, so a long list does not hold a layout for each
    // row.
    qreal height(int index, const QFont& font, qreal width) const
    {
        const Entry& entry = rows_[static_cast<std::size_t>(index)];
        if (entry.measuredWidth != width || entry.measuredFont != font) {
            entry.height = arrange(entry.row, font, width).height;
            entry.measuredWidth = width;
            entry.measuredFont = font;
        }
        return entry.height;
    }

    void set(std::vector<ListRow> rows)
    {
        // A reset makes the view drop its selection and current row; append() and removeFirst()
        // keep those of the rows that stay.
        beginResetModel();
        rows_.clear();
        for (ListRow& row : rows)
            rows_.push_back(Entry { std::move(row) });
        endResetModel();
    }

    void append(std::vector<ListRow> rows)
    {
        if (rows.empty())
            return;
        const int first = rowCount();
        // The last index is inclusive: two rows added to three are 3 to 4. An empty batch would
        // end before it starts, hence the early return.
        beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
        for (ListRow& row : rows)
            rows_.push_back(Entry { std::move(row) });
        endInsertRows();
    }

    void removeFirst(int count)
    {
        // A count beyond the end removes all rows; zero or less removes none.
        count = std::min(count, rowCount());
        if (count <= 0)
            return;
        beginRemoveRows({}, 0, count - 1);
        rows_.erase(rows_.begin(), rows_.begin() + count);
        endRemoveRows();
    }

private:
    struct Entry {
        ListRow row;
        // No real width is negative, so the first request for a height measures the row. Mutable
        // because height() is const.
        mutable qreal measuredWidth = -1;
        mutable QFont measuredFont;
        mutable qreal height = 0;
    };
    // Removing from the front of a deque does not shift the rows that stay, and they keep their
    // measured heights.
    std::deque<Entry> rows_;
};

namespace {

class RowDelegate : public QStyledItemDelegate {
public:
    RowDelegate(RowList& list, RowListModel& model)
        : QStyledItemDelegate(&list)
        , list_(list)
        , model_(model)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // The viewport's width leaves out the vertical scroll bar.
        const qreal width = list_.viewport()->width();
        return QSize(static_cast<int>(width), static_cast<int>(model_.height(index.row(), list_.font(), width)));
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const ListRow& row = model_.row(index.row());
        const QPalette& palette = option.palette;
        painter->save();
        if (option.state & QStyle::State_Selected) {
            QColor selection = palette.color(QPalette::Highlight);
            // Faint enough for the texts to keep their own colours on a selected row.
            selection.setAlphaF(0.22F);
            painter->fillRect(option.rect, selection);
        }
        QColor separator = secondaryTextColor(palette);
        separator.setAlphaF(0.18F);
        painter->setPen(separator);
        painter->drawLine(option.rect.left() + horizontalPadding, option.rect.bottom(),
            option.rect.right() - horizontalPadding, option.rect.bottom());

        // Laid out anew on each paint; the font must be the list's, as in sizeHint(), or the texts
        // would not fit the measured height.
        RowGeometry geometry = arrange(row, list_.font(), option.rect.width());
        const QPointF origin = option.rect.topLeft();
        if (row.symbol && geometry.symbol) {
            const QRectF box = geometry.symbol->translated(origin);
            icon(*row.symbol, palette).paint(painter, box.toAlignedRect());
        }
        for (const RowGeometry::Placed& placed : geometry.texts) {
            // Colours are resolved here and not in arrange(), so a palette change needs no new
            // measuring.
            painter->setPen(placed.color.resolve(palette));
            placed.text.layout->draw(painter, origin + placed.at);
        }
        painter->restore();
    }

private:
    QIcon icon(const RowSymbol& symbol, const QPalette& palette) const
    {
        const QColor color = symbol.color.resolve(palette);
        // The colour is part of the key, so a changed palette gets a new icon instead of one in
        // the old colour.
        const auto key = std::make_pair(std::string(symbol.name), color.rgba());
        auto found = icons_.find(key);
        if (found == icons_.end())
            found = icons_.emplace(key, symbolIcon(symbol.name, color)).first;
        return found->second;
    }

    RowList& list_;
    RowListModel& model_;
    mutable std::map<std::pair<std::string, QRgb>, QIcon> icons_;
};

} // namespace

RowList::RowList(QWidget* parent)
    : QListView(parent)
    , model_(new RowListModel(this))
    , placeholder_(new QLabel(viewport()))
    , copier_([](const QString& text) { QApplication::clipboard()->setText(text); })
{
    setModel(model_);
    setItemDelegate(new RowDelegate(*this, *model_));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Rows can be taller than the view; scrolling by whole rows would jump past parts of them.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(false);
    // Lays the rows out again when the view is resized, since wrapped texts change height with the
    // width.
    setResizeMode(QListView::Adjust);
    setFrameShape(QFrame::NoFrame);
    setTextElideMode(Qt::ElideNone);
    verticalScrollBar()->setSingleStep(16);

    // Keeps QLabel from reading markup in the text.
    placeholder_->setTextFormat(Qt::PlainText);
    placeholder_->setAlignment(Qt::AlignCenter);
    placeholder_->setForegroundRole(QPalette::PlaceholderText);
    placeholder_->hide();
}

void RowList::setRows(std::vector<ListRow> rows)
{
    const int before = rowCount();
    model_->set(std::move(rows));
    rowsChanged(before);
}

void RowList::appendRows(std::vector<ListRow> rows)
{
    const int before = rowCount();
    model_->append(std::move(rows));
    rowsChanged(before);
}

void RowList::removeFirstRows(int count)
{
    const int before = rowCount();
    model_->removeFirst(count);
    rowsChanged(before);
}

int RowList::rowCount() const
{
    return model_->rowCount();
}

const ListRow& RowList::row(int index) const
{
    return model_->row(index);
}

// Each caller takes `before` ahead of its change. The first call only sets `filled_`, so a list
// opens at its top; later calls scroll down when following is on and the number of rows changed.
// Replacing rows by the same number leaves the scrolling alone.
void RowList::rowsChanged(int before)
{
    placeholder_->setVisible(rowCount() == 0 && !placeholder_->text().isEmpty());
    if (followsNewest_ && filled_ && before != rowCount() && rowCount() > 0)
        scrollToBottom();
    filled_ = true;
}

void RowList::setPlaceholder(const QString& text)
{
    placeholder_->setText(text);
    placeholder_->setVisible(rowCount() == 0 && !text.isEmpty());
}

QString RowList::placeholder() const
{
    return placeholder_->text();
}

bool RowList::isPlaceholderShown() const
{
    // Unlike isVisible(), this answers correctly while the list itself is not on screen.
    return !placeholder_->isHidden();
}

void RowList::setContextMenuItems(std::vector<std::pair<QString, std::function<void()>>> items)
{
    menuItems_ = std::move(items);
}

QString RowList::selectedText() const
{
    QModelIndexList selected = selectionModel()->selectedRows();
    // The selection model promises no order; sorting makes the copy follow the list from top to
    // bottom.
    std::sort(
        selected.begin(), selected.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList lines;
    for (const QModelIndex& index : selected)
        lines << model_->row(index.row()).copyText;
    return lines.join(QLatin1Char('\n'));
}

void RowList::copy()
{
    // Without a selection the clipboard keeps what it has.
    if (selectionModel()->hasSelection())
        copier_(selectedText());
}

void RowList::keyPressEvent(QKeyEvent* event)
{
    // Must be caught before the base class, whose own copy takes the current item's display text,
    // here the spoken name, instead of copyText.
    if (event->matches(QKeySequence::Copy)) {
        copy();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void RowList::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    // Items set by the owner replace "Copy" and are not added to it.
    if (menuItems_.empty()) {
        QAction* copyItem = menu.addAction(QStringLiteral("Copy"), this, &RowList::copy);
        copyItem->setEnabled(selectionModel()->hasSelection());
    }
    for (const auto& [title, action] : menuItems_)
        menu.addAction(title, this, action);
    menu.exec(event->globalPos());
}

void RowList::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // The label is in no layout, so it is sized by hand, after the base class has handled the
    // resize.
    placeholder_->setGeometry(viewport()->rect());
}

void RowList::changeEvent(QEvent* event)
{
    QListView::changeEvent(event);
    // Heights depend on the font; the rows measure again.
    if (event->type() == QEvent::FontChange)
        scheduleDelayedItemsLayout();
}

} // namespace vellumbry::app
