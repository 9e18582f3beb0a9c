/*
 * Holds the rows as the ids of the entries the search finds and looks an entry up in the model's
 * history when its row is read. When the history changes, followHistory renews the table of
 * positions, searches again and turns the difference into removed and inserted rows; a new search
 * text resets them all. Both count updating_ up around the change and emit synced after it, which
 * is the view's cue to show the selection again.
 */
#include "HistoryListModel.h"

#include "HistoryRows.h"

#include "AppModel.h"

#include "widgets/PlainText.h"
#include "widgets/TextFormats.h"

#include <unordered_set>

namespace vellumbry::app {

HistoryListModel::HistoryListModel(AppModel& model, std::function<QDateTime()> now, QObject* parent)
    : QAbstractListModel(parent)
    , model_(model)
    , now_(std::move(now))
{
    connect(&model_, &AppModel::historyChanged, this, &HistoryListModel::followHistory);
    // No view is attached yet, so the first rows go in without a reset.
    locate();
    ids_ = found();
}

std::vector<UUID> HistoryListModel::found() const
{
    const std::vector<HistoryEntry>& entries = model_.history().entries;
    std::vector<UUID> ids;
    for (const std::size_t position : model_.history().matchingPositions(utf8(search_)))
        ids.push_back(entries[position].id);
    return ids;
}

// Has to run after each change of the history, as positions shift: when the first of three entries
// leaves, the others move from 1 and 2 to 0 and 1.
void HistoryListModel::locate()
{
    const std::vector<HistoryEntry>& entries = model_.history().entries;
    positions_.clear();
    positions_.reserve(entries.size());
    for (std::size_t position = 0; position < entries.size(); ++position)
        positions_.emplace(entries[position].id, position);
}

void HistoryListModel::setSearch(const QString& search)
{
    if (search == search_)
        return;
    search_ = search;
    ++updating_;
    beginResetModel();
    ids_ = found();
    endResetModel();
    // Lowered before synced goes out, so a listener that asks isUpdating hears that the rows are
    // complete.
    --updating_;
    emit synced();
}

void HistoryListModel::followHistory()
{
    // Needed even when the rows turn out the same: an entry the search hides may have gone and
    // shifted the places of those shown.
    locate();
    std::vector<UUID> wanted = found();
    if (wanted == ids_)
        return;
    ++updating_;
    // Entries never change places in the history: what stays keeps its order, so the change is
    // rows taken out and rows put in. Anything else is laid out afresh.
    const std::unordered_set<UUID> wantedSet(wanted.begin(), wanted.end());
    std::vector<UUID> kept;
    for (const UUID& id : ids_) {
        if (wantedSet.contains(id))
            kept.push_back(id);
    }
    // Checks that the kept rows appear in the same order among the wanted ones. Kept A, C against
    // wanted N, A, C matches two of two; against C, A it matches one, and the rows are reset.
    std::size_t matched = 0;
    for (const UUID& id : wanted) {
        if (matched < kept.size() && kept[matched] == id)
            ++matched;
    }
    if (matched != kept.size()) {
        beginResetModel();
        ids_ = std::move(wanted);
        endResetModel();
        --updating_;
        emit synced();
        return;
    }
    // Going from the end leaves the numbers of the rows still to be looked at unchanged. With A,
    // X, Y, B and only A and B wanted, X and Y leave together as rows 1 to 2.
    for (std::size_t last = ids_.size(); last-- > 0;) {
        if (wantedSet.contains(ids_[last]))
            continue;
        std::size_t first = last;
        while (first > 0 && !wantedSet.contains(ids_[first - 1]))
            --first;
        beginRemoveRows({}, static_cast<int>(first), static_cast<int>(last));
        ids_.erase(
            ids_.begin() + static_cast<std::ptrdiff_t>(first), ids_.begin() + static_cast<std::ptrdiff_t>(last) + 1);
        endRemoveRows();
        last = first;
    }
    // Rows before this one already agree with the wanted ones. With A, B in place and N, M, A, B
    // wanted, the run stops at A, and N and M go in as rows 0 to 1.
    for (std::size_t row = 0; row < wanted.size();) {
        if (row < ids_.size() && ids_[row] == wanted[row]) {
            ++row;
            continue;
        }
        std::size_t end = row + 1;
        // New rows run up to the next row that stays.
        while (end < wanted.size() && (row >= ids_.size() || wanted[end] != ids_[row]))
            ++end;
        // Qt counts the last row in, while end lies one past it.
        beginInsertRows({}, static_cast<int>(row), static_cast<int>(end) - 1);
        ids_.insert(ids_.begin() + static_cast<std::ptrdiff_t>(row), wanted.begin() + static_cast<std::ptrdiff_t>(row),
            wanted.begin() + static_cast<std::ptrdiff_t>(end));
        endInsertRows();
        row = end;
    }
    --updating_;
    emit synced();
}

int HistoryListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(ids_.size());
}

// The pointer leads into the history and is good until the history next changes; whoever needs the
// entry later has to copy it.
const HistoryEntry* HistoryListModel::entry(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(ids_.size()))
        return nullptr;
    const auto found = positions_.find(ids_[static_cast<std::size_t>(index.row())]);
    if (found == positions_.end())
        return nullptr;
    return &model_.history().entries[found->second];
}

std::optional<UUID> HistoryListModel::id(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(ids_.size()))
        return std::nullopt;
    return ids_[static_cast<std::size_t>(index.row())];
}

QModelIndex HistoryListModel::indexOf(const UUID& id) const
{
    // The rows are walked because positions_ tells places in the history, which differ from row
    // numbers under a search.
    for (std::size_t row = 0; row < ids_.size(); ++row) {
        if (ids_[row] == id)
            return index(static_cast<int>(row));
    }
    return {};
}

QVariant HistoryListModel::data(const QModelIndex& index, int role) const
{
    const HistoryEntry* shown = entry(index);
    if (!shown)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return qString(shown->request.name);
    case Qt::AccessibleTextRole:
        return qString(historyRow(*shown).accessibleName) + QStringLiteral(", ")
            + relativeDateText(historyDate(*shown), now_());
    case Qt::AccessibleDescriptionRole:
        return qString(shown->url);
    case BadgeRole:
        return qString(shown->request.methodBadge());
    case StatusRole:
        // An empty value, not a zero, tells the delegate that no status came.
        return shown->status ? QVariant(*shown->status) : QVariant();
    case FailedRole:
        return !shown->status && shown->error.has_value();
    case DateRole:
        return historyDate(*shown);
    case TitleRole:
        return qString(historyRow(*shown).title);
    case DetailRole:
        return qString(historyRow(*shown).detail);
    default:
        return {};
    }
}

} // namespace vellumbry::app
