#pragma once

#include "widgets/Accessibility.h"

#include <QToolButton>

namespace vellumbry::app {

// A button that shows or hides a part under it ("Files"): an arrow that points right while the
// part is hidden and down while it shows. For assistive technology it is a button that expands
// and collapses, never the check box its checkable button underneath would read as.
class DisclosureButton : public QToolButton, public DescribesItself {
    Q_OBJECT
public:
    explicit DisclosureButton(const QString& title, QWidget* parent = nullptr);

    bool isOpen() const { return isChecked(); }

    QAccessibleInterface* makeAccessibleInterface() override;
};

} // namespace vellumbry::app
