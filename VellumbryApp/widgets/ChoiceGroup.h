#pragma once

#include "widgets/Accessibility.h"

#include <QWidget>

namespace vellumbry::app {

// The widget that holds the radio buttons of one choice: for assistive technology a group named
// by the choice ("Transport"), which a screen reader says as the focus comes into it. It draws
// nothing; its owner lays the buttons in it.
class ChoiceGroup : public QWidget, public DescribesItself {
    Q_OBJECT
public:
    explicit ChoiceGroup(const QString& name, QWidget* parent = nullptr);

    QAccessibleInterface* makeAccessibleInterface() override;
};

} // namespace vellumbry::app
