#pragma once

#include "widgets/Accessibility.h"

#include <QAbstractButton>

#include <optional>

namespace vellumbry::app {

// The accessible name of a tab: its title, and ", " and the count when it has one ("Headers, 2").
QString tabButtonAccessibleName(const QString& title, std::optional<int> count);

// A tab of the request and response tab rows: the title, and beside it a count on a small
// capsule when there is one. The chosen tab sits on a soft highlight in the primary text
// colour; the others are dimmed. Clicking emits clicked(); the owner decides what is chosen.
// Announced as a page tab, selected while chosen; laid in a PageTabList, by its place too.
class TabButton : public QAbstractButton, public DescribesItself {
    Q_OBJECT
public:
    TabButton(const QString& title, std::optional<int> count = std::nullopt, bool selected = false,
        QWidget* parent = nullptr);

    std::optional<int> count() const { return count_; }
    void setCount(std::optional<int> count);
    bool isSelected() const { return isChecked(); }
    void setSelected(bool selected);
    // Less room around the title and the count, for a row that is short of width.
    bool isCompact() const { return compact_; }
    void setCompact(bool compact);

    QSize sizeHint() const override;
    // The size with the room of either kind.
    QSize sizeFor(bool compact) const;
    QAccessibleInterface* makeAccessibleInterface() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Clicking does not choose the tab by itself.
    void nextCheckState() override { }

private:
    QFont countFont() const;
    QString countText() const;
    void updateAccessibleName();

    std::optional<int> count_;
    bool compact_ = false;
};

} // namespace vellumbry::app
