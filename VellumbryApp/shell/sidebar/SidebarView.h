#pragma once

#include "HistoryRowDelegate.h"

#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QStackedWidget;

namespace vellumbry::app {

class AppModel;
class CollectionsList;
class HistoryList;

// The left column of the main window: the switch between the collections and the history at the
// top, the model's sidebar mode, and the list it chooses below, which takes the keyboard focus
// when the sidebar is given it. Main thread.
class SidebarView : public QWidget {
    Q_OBJECT
public:
    explicit SidebarView(
        AppModel& model, HistoryRowDelegate::Clock now = &QDateTime::currentDateTime, QWidget* parent = nullptr);

    CollectionsList& collections() const { return *collections_; }
    HistoryList& history() const { return *history_; }
    QAbstractButton* segment(int mode) const;

private:
    void follow();

    AppModel& model_;
    QButtonGroup* segments_;
    QStackedWidget* pages_;
    CollectionsList* collections_;
    HistoryList* history_;
};

} // namespace vellumbry::app
