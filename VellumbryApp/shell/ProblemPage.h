#pragma once

#include "widgets/WindowTitleWhileShown.h"

#include <QWidget>

#include <string>

namespace vellumbry::app {

class EmptyStatePanel;

// The detail area of a file of the collection that did not read: the file, the line and the
// reason its problem line gives. The window's title names the file while it is shown, as it
// names a request.
class ProblemPage : public QWidget {
    Q_OBJECT
public:
    ProblemPage(const std::string& problem, const std::string& collectionName, QWidget* parent = nullptr);

    const EmptyStatePanel& panel() const { return *panel_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    EmptyStatePanel* panel_;
    QString title_;
    WindowTitleWhileShown titleWhileShown_ { *this };
};

} // namespace vellumbry::app
