#pragma once

#include <QWidget>

namespace vellumbry::app {

class RequestBinding;
class RowsTable;

// The Vars tab: the request's own variables, which win over the folders', the environment's and the collection's. A
// variable marked secret is shown masked, like every other secret.
class VarsEditor : public QWidget {
    Q_OBJECT
public:
    VarsEditor(RequestBinding& binding, QWidget* parent = nullptr);

    RowsTable* table() const { return table_; }

private:
    RequestBinding& binding_;
    RowsTable* table_;
};

} // namespace vellumbry::app
