#pragma once

#include "widgets/EditableRow.h"

#include <QWidget>

#include <functional>
#include <vector>

class QVBoxLayout;
class QToolButton;

namespace vellumbry::app {

// The table's texts, from its noun ("Header", "Param", "Path param", "Field").
namespace RowsTableText {
QString enabledLabel(const QString& noun, const QString& name); // "Use header Accept"
QString nameLabel(const QString& noun); // "Header name"
QString valueLabel(const QString& noun, const QString& name); // "Header value for Accept"
QString removeLabel(const QString& noun, const QString& name); // "Remove header Accept"
QString addTitle(const QString& noun); // "Add Header"
} // namespace RowsTableText

struct RowsTableOptions {
    QString noun;
    QString namePlaceholder;
    QString valuePlaceholder;
    // Names cannot be edited and rows cannot be removed.
    bool fixedNames = false;
    // The add button closes the table.
    bool canAdd = true;
};

// The editable grid of name/value rows of the request editors: per row an on/off box, a name
// field, a value field and a remove button; an add button below. It keeps no rows of its own:
// it shows what its source gives and sends every change at once, keystroke by keystroke, as an
// edit by row id. Lines are matched to rows by id, so a line keeps its focus and caret while
// its row is edited and while other rows come and go. The row its add button makes takes the
// focus in its name field, and Tab goes through the lines in the order they stand.
class RowsTable : public QWidget {
    Q_OBJECT
public:
    explicit RowsTable(RowsTableOptions options, QWidget* parent = nullptr);
    ~RowsTable() override;

    // Where the rows come from; refresh() reads it again.
    void setRowSource(std::function<std::vector<RowFields>()> source);
    void refresh();

    const std::vector<RowFields>& rows() const { return rows_; }
    const RowsTableOptions& options() const { return options_; }

signals:
    void edited(const vellumbry::app::RowEdit& edit);

private:
    struct Line;
    Line* makeLine(const RowFields& row);
    void show(Line& line, const RowFields& row);
    void orderTabStops();
    void focusName(Line& line);

    RowsTableOptions options_;
    std::function<std::vector<RowFields>()> source_;
    std::vector<RowFields> rows_;
    std::vector<Line*> lines_;
    QVBoxLayout* layout_;
    QToolButton* add_ = nullptr;
    // While the add button's row is being made.
    bool adding_ = false;
};

// Ties a table to the rows it edits: the table shows what `read` gives; each edit is applied to a
// fresh read and written through `write`, and the table then shows what was stored (a refused
// edit springs back). Call table.refresh() when the rows change elsewhere.
template <EditableRow Row>
void bindRows(RowsTable& table, std::function<std::vector<Row>()> read, std::function<void(std::vector<Row>)> write,
    std::function<Row()> make = {})
{
    table.setRowSource([read] { return rowFields(read()); });
    QObject::connect(&table, &RowsTable::edited, &table, [&table, read, write, make](const RowEdit& edit) {
        write(editedRows(read(), edit, make));
        table.refresh();
    });
}

} // namespace vellumbry::app
