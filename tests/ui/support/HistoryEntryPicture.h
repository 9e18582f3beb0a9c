#pragma once

#include "shell/sidebar/HistoryRowDelegate.h"
#include "widgets/ThemeColor.h"

#include <QLabel>

#include <memory>

namespace vellumbry::app::testing {

// A history entry's request name as the list draws it under the address, not chosen: in the
// caption font and the secondary colour, over the list's white. Tests look for it on screen to
// find the entry.
inline std::unique_ptr<QLabel> historyEntryName(const QString& name)
{
    auto label = std::make_unique<QLabel>(name);
    label->setFont(HistoryRowDelegate::captionFont(label->font()));
    QPalette list = label->palette();
    list.setColor(QPalette::WindowText, secondaryTextColor(list));
    list.setColor(QPalette::Window, list.color(QPalette::Base));
    label->setPalette(list);
    label->setAutoFillBackground(true);
    return label;
}

} // namespace vellumbry::app::testing
