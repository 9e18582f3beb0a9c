#pragma once

#include "SidebarRows.h"
#include "widgets/Accessibility.h"

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace vellumbry::app {

// The header of a collection's section, laid over its row of the tree: the name, the read-only
// badge of a collection that is not OpenCollection YAML, and the button with the collection's
// menu. It takes no clicks of its own beside the button's; the row under it has the context menu.
// For assistive technology it is one element named by the collection, holding its name, its badge
// and its button, and a child of the collections list (CollectionsList), where it can be found.
class CollectionHeader : public QWidget, public DescribesItself {
    Q_OBJECT
public:
    // `openMenu` opens the collection's menu at a point on the screen.
    CollectionHeader(const CollectionHeaderRow& row, std::function<void(QPoint)> openMenu, QWidget* parent = nullptr);

    void setRow(const CollectionHeaderRow& row);

    QString name() const;
    QLabel* badge() const { return badge_; }
    QToolButton* actionsButton() const { return button_; }

    QAccessibleInterface* makeAccessibleInterface() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    QString name_;
    QLabel* nameLabel_;
    QLabel* badge_;
    QToolButton* button_;
};

} // namespace vellumbry::app
