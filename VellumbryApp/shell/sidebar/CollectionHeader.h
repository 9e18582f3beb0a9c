#pragma once

#include "SidebarRows.h"

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace vellumbry::app {

// The header of a collection's section, laid over its row of the tree: the name, the read-only
// badge of a collection that is not OpenCollection YAML, and the button with the collection's
// menu. It takes no clicks of its own beside the button's; the row under it has the context menu.
class CollectionHeader : public QWidget {
    Q_OBJECT
public:
    // `openMenu` opens the collection's menu at a point on the screen.
    CollectionHeader(const CollectionHeaderRow& row, std::function<void(QPoint)> openMenu, QWidget* parent = nullptr);

    void setRow(const CollectionHeaderRow& row);

    QString name() const;
    QLabel* badge() const { return badge_; }
    QToolButton* actionsButton() const { return button_; }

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
