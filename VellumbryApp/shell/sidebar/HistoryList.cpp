/*
 * Shows the history side of the sidebar and keeps the list's selection and the model's chosen
 * entry the same. A choice made in the list goes through takeSelection to the model; a choice made
 * in the model, or a change of rows, comes back through showSelection, and the showing_ flag keeps
 * the two from answering one another. The outer widget hands the search text to the row model and
 * then lets follow bring the empty line, the clear button and an open question up to date.
 * Commands that open an entry wait for the event loop and carry copies.
 */
#include "HistoryList.h"

#include "HistoryListModel.h"
#include "HistoryRows.h"

#include "AppModel.h"

#include "widgets/PlainText.h"
#include "widgets/ThemeTint.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>
#include <QVBoxLayout>

namespace vellumbry::app {

// The clock is copied into the row model here and moved into the delegate in the body, so the
// spoken and the drawn times go by the same clock.
HistoryListView::HistoryListView(AppModel& model, HistoryRowDelegate::Clock now, QWidget* parent)
    : FocusTellingList<QListView>(parent)
    , model_(model)
    , rows_(new HistoryListModel(model, now, this))
{
    setObjectName(QStringLiteral("historyList"));
    setAccessibleName(QStringLiteral("History"));
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setItemDelegate(new HistoryRowDelegate(std::move(now), this));
    setModel(rows_);

    // This has to come after setModel, which gives the view a new selection model; a connection
    // made earlier would listen to the wrong one.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &HistoryListView::takeSelection);
    connect(&model_, &AppModel::historySelectionChanged, this, &HistoryListView::showSelection);
    connect(rows_, &HistoryListModel::synced, this, &HistoryListView::showSelection);
    showSelection();
}

void HistoryListView::showSelection()
{
    // The guard puts showing_ back on both ways out, so takeSelection ignores the selection
    // changes made here.
    const QScopedValueRollback guard(showing_, true);
    const auto& chosen = model_.historySelection();
    const QModelIndex index = chosen ? rows_->indexOf(*chosen) : QModelIndex();
    // No choice, or a choice the rows don't hold, leaves the list with nothing selected. The
    // model's choice is left alone.
    if (!index.isValid()) {
        selectionModel()->clearSelection();
        return;
    }
    if (!selectionModel()->isSelected(index))
        selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the row the keys stand on without touching the selection just set.
    if (currentIndex() != index)
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    scrollTo(index);
}

void HistoryListView::takeSelection()
{
    // Qt drops a removed row from the selection while the rows are still changing. Passing that on
    // would overwrite the model's choice, which showSelection reads again once the rows are
    // synced.
    if (showing_ || rows_->isUpdating())
        return;
    const QModelIndexList chosen = selectionModel()->selectedIndexes();
    model_.setHistorySelection(chosen.isEmpty() ? std::nullopt : rows_->id(chosen.first()));
}

void HistoryListView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        // Holding the key down removes one entry; the repeats are swallowed here.
        if (!event->isAutoRepeat())
            deleteSelected();
        event->accept();
        return;
    }
    // Return opens the request of the entry the keys stand on, as "Open Request" in its menu does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        // The pointer leads into the history's own storage, so the delayed call takes a copy of
        // the entry. With the model as the timer's context, the call is dropped if the model goes
        // first.
        const HistoryEntry* entry = rows_->entry(currentIndex());
        // After the key: opening switches the sidebar away from this list.
        if (entry && !event->isAutoRepeat())
            QTimer::singleShot(
                0, &model_, [&model = model_, entry = *entry] { model.addHistoryEntryToCollection(entry); });
        event->accept();
        return;
    }
    FocusTellingList::keyPressEvent(event);
}

void HistoryListView::deleteSelected()
{
    // The entry selected in the list, never one the search hides.
    const QModelIndexList chosen = selectionModel()->selectedIndexes();
    if (chosen.isEmpty())
        return;
    // The id is a copy, so it stays good while the rows change in answer to the removal.
    if (const auto id = rows_->id(chosen.first()))
        model_.removeHistoryEntry(*id);
}

void HistoryListView::mousePressEvent(QMouseEvent* event)
{
    // A right click opens the entry's menu and leaves the chosen entry as it was.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    FocusTellingList::mousePressEvent(event);
}

void HistoryListView::contextMenuEvent(QContextMenuEvent* event)
{
    // From the keyboard the pointer's place means nothing, so the menu belongs to the current row
    // and opens at its lower left corner.
    const bool byKeyboard = event->reason() == QContextMenuEvent::Keyboard;
    const QModelIndex index = byKeyboard ? currentIndex() : indexAt(event->pos());
    if (!index.isValid())
        return;
    openMenu(index, byKeyboard ? viewport()->mapToGlobal(visualRect(index).bottomLeft()) : event->globalPos());
}

// Returns null when the index has no entry. Otherwise the menu is already open and deletes itself
// on closing, so a caller must not hold on to it.
QMenu* HistoryListView::openMenu(const QModelIndex& index, QPoint global)
{
    const HistoryEntry* chosen = rows_->entry(index);
    if (!chosen)
        return nullptr;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("historyMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The commands run once the menu has closed, on the entry as it was when the menu opened.
    AppModel& model = model_;
    // The timer hangs on the model, not on the menu, so the command outlives the menu's deletion.
    connect(menu->addAction(QStringLiteral("Open Request")), &QAction::triggered, menu, [&model, entry = *chosen] {
        QTimer::singleShot(0, &model, [&model, entry] { model.addHistoryEntryToCollection(entry); });
    });
    connect(menu->addAction(QStringLiteral("Remove from History")), &QAction::triggered, menu,
        [&model, id = chosen->id] { QTimer::singleShot(0, &model, [&model, id] { model.removeHistoryEntry(id); }); });
    menu->popup(global);
    return menu;
}

// The list has to be built before the empty line, whose parent is the list's viewport; the order
// of the fields in the class decides this.
HistoryList::HistoryList(AppModel& model, HistoryRowDelegate::Clock now, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , search_(new QLineEdit(this))
    , list_(new HistoryListView(model, std::move(now), this))
    , empty_(plainLabel({}, list_->viewport()))
    , clear_(new QPushButton(QStringLiteral("Clear History\u2026"), this))
{
    setObjectName(QStringLiteral("historySide"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    search_->setObjectName(QStringLiteral("historySearch"));
    search_->setPlaceholderText(QStringLiteral("Search history"));
    search_->setAccessibleName(QStringLiteral("Search history"));
    // Said after the name; without one of its own it would be the placeholder, the name again.
    search_->setAccessibleDescription(QStringLiteral("Finds sent requests by name, URL, method or status code"));
    search_->setClearButtonEnabled(true);
    auto* searchRow = new QHBoxLayout();
    searchRow->setContentsMargins(10, 0, 10, 6);
    searchRow->addWidget(search_);
    layout->addLayout(searchRow);
    layout->addWidget(list_, 1);
    setFocusProxy(list_);

    empty_->setObjectName(QStringLiteral("historyEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    // The line lies over the list, so clicks on it have to reach the viewport beneath.
    empty_->setAttribute(Qt::WA_TransparentForMouseEvents);
    tintText(empty_, ThemeColor::secondaryText());
    // No layout places the line, so the viewport's resizes are watched to keep it covering the
    // list.
    list_->viewport()->installEventFilter(this);

    clear_->setObjectName(QStringLiteral("clearHistory"));
    clear_->setFlat(true);
    clear_->setStyleSheet(QStringLiteral("QPushButton#clearHistory { padding: 8px; }"));
    auto* bottom = new QHBoxLayout();
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addStretch(1);
    bottom->addWidget(clear_);
    bottom->addStretch(1);
    layout->addLayout(bottom);

    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The rows are searched first: the check below and the count in follow both need the new
        // ones.
        list_->rows().setSearch(text);
        // An entry the search hides is no longer the one shown beside the list.
        const auto& chosen = model_.historySelection();
        if (chosen && !list_->rows().indexOf(*chosen).isValid())
            model_.setHistorySelection(std::nullopt);
        follow();
    });
    connect(clear_, &QPushButton::clicked, this, &HistoryList::askToClear);
    // The row model connected to this signal earlier, in its own constructor, and Qt calls slots
    // in the order of connection, so follow counts rows that are already up to date.
    connect(&model_, &AppModel::historyChanged, this, &HistoryList::follow);
    follow();
}

void HistoryList::follow()
{
    // The line goes by the rows found, the button by the whole history: with five entries and a
    // search that finds none, "No matches" shows and the button stays.
    const bool nothingShown = list_->rows().rowCount() == 0;
    empty_->setText(qString(emptyHistoryText(utf8(search_->text()))));
    empty_->setVisible(nothingShown);
    empty_->setGeometry(list_->viewport()->rect());
    clear_->setVisible(!model_.history().entries.empty());
    // The history can change while the question is open, so its count is written again.
    if (confirmation_)
        confirmation_->setInformativeText(qString(clearHistoryMessage(model_.history().entries.size())));
}

bool HistoryList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_->viewport() && event->type() == QEvent::Resize)
        empty_->setGeometry(list_->viewport()->rect());
    return QWidget::eventFilter(watched, event);
}

void HistoryList::askToClear()
{
    // One question at a time. The pointer turns null by itself when the closed box is deleted,
    // which lets the next one open.
    if (confirmation_)
        return;
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("clearHistoryConfirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(qString(clearHistoryTitle));
    box->setText(qString(clearHistoryTitle));
    box->setInformativeText(qString(clearHistoryMessage(model_.history().entries.size())));
    QPushButton* clear = box->addButton(qString(clearHistoryButton), QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    // Return on the open question cancels rather than clears.
    box->setDefaultButton(QMessageBox::Cancel);
    connect(box, &QMessageBox::buttonClicked, this, [this, clear](QAbstractButton* chosen) {
        if (chosen == clear)
            model_.clearHistory();
    });
    confirmation_ = box;
    // Returns at once; the answer arrives through buttonClicked.
    box->open();
}

void HistoryList::reset()
{
    if (confirmation_)
        confirmation_->close();
    // Emptying a filled field runs the textChanged handler, which brings the rows and the empty
    // line along.
    search_->clear();
}

} // namespace vellumbry::app
