#pragma once

#include <QWidget>

#include <functional>
#include <string_view>

class QLabel;
class QPushButton;

namespace vellumbry::app {

// What an empty list or page shows in its place, centred: a symbol, a short title, one sentence,
// and at most one action button.
class EmptyStatePanel : public QWidget {
    Q_OBJECT
public:
    EmptyStatePanel(
        const QString& title, std::string_view symbol, const QString& description, QWidget* parent = nullptr);

    // Adds the action button, or replaces its title and action.
    void setAction(const QString& title, std::function<void()> action);

    QString title() const;
    QString description() const;
    QPushButton* actionButton() const { return button_; }

private:
    QWidget* column_ = nullptr;
    QLabel* symbol_;
    QLabel* title_;
    QLabel* description_;
    QPushButton* button_ = nullptr;
    std::function<void()> action_;
};

} // namespace vellumbry::app
