#pragma once

#include "widgets/Accessibility.h"

#include <QStackedWidget>

#include <vector>

namespace vellumbry::app {

class AppModel;
class CollectionHeader;
class CollectionTree;

// The collections side of the sidebar: the tree, or while no collection is open, a line saying so
// with the button that opens one. For assistive technology the collections' headers are its
// children too, ahead of the tree: laid over the tree's rows, they are no part of the tree's own
// elements, which are its rows alone.
class CollectionsList : public QStackedWidget, public DescribesItself {
    Q_OBJECT
public:
    explicit CollectionsList(AppModel& model, QWidget* parent = nullptr);

    CollectionTree& tree() const { return *tree_; }
    QWidget* emptyState() const { return empty_; }
    // The headers on the tree now, top to bottom.
    std::vector<CollectionHeader*> headers() const;

    QAccessibleInterface* makeAccessibleInterface() override;

private:
    AppModel& model_;
    CollectionTree* tree_;
    QWidget* empty_;
};

} // namespace vellumbry::app
