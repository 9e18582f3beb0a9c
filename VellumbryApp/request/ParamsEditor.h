#pragma once

#include <QWidget>

namespace vellumbry::app {

class RequestBinding;
class RowsTable;

// The Params tab: the query rows, which the user adds, renames, switches and removes, and the path rows the URL's :name
// segments make, of which only the value and the switch are edited. Editing the query rows rewrites the URL's query at
// once; the URL bar rewrites the rows.
class ParamsEditor : public QWidget {
    Q_OBJECT
public:
    ParamsEditor(RequestBinding& binding, QWidget* parent = nullptr);

    RowsTable* queryTable() const { return query_; }
    RowsTable* pathTable() const { return path_; }
    // The path rows' heading, caption and table; shown while the request has path rows.
    QWidget* pathSection() const { return pathSection_; }

private:
    void refresh();

    RequestBinding& binding_;
    RowsTable* query_;
    RowsTable* path_;
    QWidget* pathSection_;
};

} // namespace vellumbry::app
