#pragma once

#include "HistoryRowDelegate.h"

#include "widgets/FocusTellingList.h"

#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace vellumbry::app {

class AppModel;
class HistoryListModel;

// The list of the history: its rows, whose selection is the model's chosen entry; Delete, while
// the list has the keyboard focus, removing the entry selected in it, and Return opening its
// request. Main thread.
class HistoryListView : public FocusTellingList<QListView> {
    Q_OBJECT
public:
    HistoryListView(AppModel& model, HistoryRowDelegate::Clock now, QWidget* parent = nullptr);

    HistoryListModel& rows() const { return *rows_; }
    QMenu* openMenu(const QModelIndex& index, QPoint global);

public slots:
    // The Delete command, from the key or from Edit ▸ Delete sent to the focused widget: the entry
    // selected in the list leaves the history, without a question; nothing when none is selected.
    void deleteSelected();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void showSelection();
    void takeSelection();

    AppModel& model_;
    HistoryListModel* rows_;
    bool showing_ = false;
};

// The history side of the sidebar: the search field, the list of what it finds, the line shown
// while nothing is listed, and "Clear History…", which asks first and counts every entry.
class HistoryList : public QWidget {
    Q_OBJECT
public:
    explicit HistoryList(
        AppModel& model, HistoryRowDelegate::Clock now = &QDateTime::currentDateTime, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return search_; }
    HistoryListView& list() const { return *list_; }
    QLabel* emptyText() const { return empty_; }
    QPushButton* clearButton() const { return clear_; }
    // The question before clearing, while it is open.
    QMessageBox* confirmation() const { return confirmation_; }

    // As the list is first shown: no search, no question open.
    void reset();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void askToClear();
    void follow();

    AppModel& model_;
    QLineEdit* search_;
    HistoryListView* list_;
    QLabel* empty_;
    QPushButton* clear_;
    QPointer<QMessageBox> confirmation_;
};

} // namespace vellumbry::app
