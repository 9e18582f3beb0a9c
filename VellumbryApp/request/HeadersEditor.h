#pragma once

#include <QWidget>

#include "model/RequestRows.h"

#include <vector>

class QVBoxLayout;

namespace vellumbry::app {

class RequestBinding;
class RowsTable;

// The Headers tab: the request's own headers in a table, and below them, read-only, the enabled headers its collection
// and folders add, in the order they come (collection first).
class HeadersEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int inheritedNameWidth = 180;

    HeadersEditor(RequestBinding& binding, QWidget* parent = nullptr);

    RowsTable* table() const { return table_; }
    // The inherited section; hidden when nothing is inherited.
    QWidget* inheritedSection() const { return inherited_; }
    // The inherited lines as shown: "name: value".
    const QStringList& inheritedLines() const { return inheritedLines_; }

private:
    void refresh();

    RequestBinding& binding_;
    RowsTable* table_;
    QWidget* inherited_;
    QVBoxLayout* inheritedColumn_;
    QWidget* inheritedRows_ = nullptr;
    std::vector<KeyValue> shownInherited_;
    QStringList inheritedLines_;
};

} // namespace vellumbry::app
