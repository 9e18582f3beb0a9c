#pragma once

#include "base/UUID.h"
#include "mcp/MCPLogEntry.h"

#include <QAbstractListModel>
#include <QIcon>
#include <QWidget>

#include <map>
#include <optional>
#include <vector>

class QListView;
class QPlainTextEdit;
class QSplitter;
class QStackedWidget;
class QTimer;

namespace vellumbry::app {

class EmptyStatePanel;
class MCPSession;

// The session's exchange log as list rows. It follows the log by its entries' ids: entries
// appended at the end become inserted rows and entries trimmed from the front removed rows, so
// a growing log never redraws the whole list.
class MCPExchangeListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { timeRole = Qt::UserRole + 1, idRole };

    explicit MCPExchangeListModel(const MCPSession& session, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Catches up with the session's log.
    void follow();

private:
    const MCPSession& session_;
    std::vector<UUID> ids_;
    // Made once per shown row and direction: the locale's time pattern and the themed symbols
    // are slow to look up, and a growing log draws its rows over and over.
    mutable std::vector<QString> times_;
    mutable std::map<MCPLogEntry::Direction, QIcon> symbols_;
};

// The Exchange tab: every message to and from the server, one line each; the chosen one (or the
// newest while none is chosen) shown whole below; "Copy All as JSON Lines" and "Clear".
class MCPExchangeView : public QWidget {
    Q_OBJECT
public:
    explicit MCPExchangeView(MCPSession& session, QWidget* parent = nullptr);

    // The entry the detail area shows; none for an empty log.
    const MCPLogEntry* shownEntry() const;
    void select(const std::optional<UUID>& id);
    void copyAll() const;
    void clear();

    QListView* list() const { return list_; }
    QPlainTextEdit* detail() const { return detail_; }
    EmptyStatePanel* emptyState() const { return empty_; }
    bool showsEmptyState() const;

private:
    // A log can grow by hundreds of entries a second, each in a turn of its own: the list takes
    // every entry at once, but the view is drawn, and the detail follows the log, at most once a
    // frame.
    static constexpr int frameMilliseconds = 16;
    void entriesChanged();
    void refresh();
    MCPSession& session_;
    QTimer* frame_;
    std::optional<UUID> selection_;
    std::optional<UUID> detailShows_;
    bool following_ = false;
    MCPExchangeListModel* model_;
    QStackedWidget* stack_;
    EmptyStatePanel* empty_;
    QSplitter* split_;
    QListView* list_;
    QPlainTextEdit* detail_;
};

} // namespace vellumbry::app
