#pragma once

#include <QStackedWidget>

namespace vellumbry::app {

class AppModel;
class CollectionTree;

// The collections side of the sidebar: the tree, or while no collection is open, a line saying so
// with the button that opens one.
class CollectionsList : public QStackedWidget {
    Q_OBJECT
public:
    explicit CollectionsList(AppModel& model, QWidget* parent = nullptr);

    CollectionTree& tree() const { return *tree_; }
    QWidget* emptyState() const { return empty_; }

private:
    AppModel& model_;
    CollectionTree* tree_;
    QWidget* empty_;
};

} // namespace vellumbry::app
