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

    QSize sizeHint() const override;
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
};

} // namespace vellumbry::app
