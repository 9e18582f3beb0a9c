#pragma once

#include "base/UUID.h"

#include <QAbstractListModel>
#include <QDateTime>

#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vellumbry {
struct HistoryEntry;
}

namespace vellumbry::app {

class AppModel;

// The entries of the history that the search finds, newest first, read from the model's history
// where they stand; it copies no entry. A new send or a removed entry inserts or removes just its
// row, so the list keeps its place; a new search text lays the list out afresh. A screen reader
// hears each row as the spoken outcome and when it was sent (as the row shows it, by the clock
// `now`), and the URL after it. Main thread.
class HistoryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        BadgeRole = Qt::UserRole + 1,
        StatusRole, // the status code, or nothing
        FailedRole, // no status but an error
        DateRole, // when it was sent
        TitleRole, // beside the badge: the address sent to, else the request's name
        DetailRole, // under it: the request's name when the title is the address
    };

    HistoryListModel(AppModel& model, std::function<QDateTime()> now, QObject* parent = nullptr);

    void setSearch(const QString& search);
    const QString& search() const { return search_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const HistoryEntry* entry(const QModelIndex& index) const;
    std::optional<UUID> id(const QModelIndex& index) const;
    QModelIndex indexOf(const UUID& id) const;

    // While rows are being inserted, removed or laid out afresh.
    bool isUpdating() const { return updating_ > 0; }

signals:
    // The rows stand complete again after a change.
    void synced();

private:
    void followHistory();
    std::vector<UUID> found() const;
    void locate();

    AppModel& model_;
    std::function<QDateTime()> now_;
    QString search_;
    std::vector<UUID> ids_;
    // Where each entry of the history stands in it now.
    std::unordered_map<UUID, std::size_t> positions_;
    int updating_ = 0;
};

} // namespace vellumbry::app
