#pragma once

#include <functional>

class QFrame;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace vellumbry::app {

// What frames the content of a sheet or a panel: the sunken lines between its header, content and
// footer, and the footer of one that only shows something.

QFrame* divider(QWidget* parent);
QFrame* verticalDivider(QWidget* parent);

// A divider, then the one button "Done", the default, which runs `dismiss`.
QPushButton* addDoneFooter(QVBoxLayout* column, std::function<void()> dismiss, QWidget* parent);

} // namespace vellumbry::app
