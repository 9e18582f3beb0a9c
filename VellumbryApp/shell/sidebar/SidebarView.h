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
// top, the model's sidebar mode, and the list it chooses below. The history side is made when it
// is first shown or asked for: a start that opens on the collections draws its first frame
// without it. Main thread.
class SidebarView : public QWidget {
    Q_OBJECT
public:
    explicit SidebarView(
        AppModel& model, HistoryRowDelegate::Clock now = &QDateTime::currentDateTime, QWidget* parent = nullptr);

    CollectionsList& collections() const { return *collections_; }
    HistoryList& history();
    QAbstractButton* segment(int mode) const;

private:
    void follow();

    AppModel& model_;
    HistoryRowDelegate::Clock now_;
    QButtonGroup* segments_;
    QStackedWidget* pages_;
    CollectionsList* collections_;
    HistoryList* history_ = nullptr;
};

} // namespace vellumbry::app
