#pragma once

#include "Tabs.h"

class QWidget;

namespace vellumbry::app {

class RequestBinding;
struct ViewContext;

// The editor of one request tab, tied to the request: it shows the request as the model holds it, follows every change
// of it, and writes each edit back through the binding. Locked for reading in a read-only collection.
QWidget* makeTabContent(RequestTab tab, const ViewContext& context, RequestBinding& binding, QWidget* parent);

} // namespace vellumbry::app
