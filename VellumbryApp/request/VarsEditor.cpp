/*
 * Builds the editing page for a request's own variables: a hint above a table of rows, inside a
 * scroll area. The rows are read from the binding, and an edit goes back through binding.edit,
 * which gets the whole list. The page keeps no copy of the variables, and the binding's changed
 * signal makes the table read them again.
 */
#include "request/VarsEditor.h"

#include "request/RequestBinding.h"
#include "widgets/EditorParts.h"
#include "widgets/RowsTable.h"
#include "widgets/ScrollPages.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vellumbry::app {

VarsEditor::VarsEditor(RequestBinding& binding, QWidget* parent)
    : QWidget(parent)
    , binding_(binding)
    , table_(new RowsTable({ QStringLiteral("Variable"), QStringLiteral("Name"),
          QStringLiteral("Value (can use {{other}})"), false, true }))
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    column->addWidget(secondaryLabel(QStringLiteral("Variables for this request. They win over the folder\u2019s, the "
                                                    "environment\u2019s and the collection\u2019s."),
        content, true));
    table_->setParent(content);
    column->addWidget(table_);
    column->addStretch(1);

    fillWithScrollArea(this, content);

    // The lambdas hold the binding by reference, so it must outlive the table. An edit replaces
    // the whole variables vector.
    bindRows<Variable>(
        *table_, [&binding] { return binding.read().variables; },
        [&binding](
            std::vector<Variable> rows) { binding.edit([&](APIRequest& request) { request.variables = rows; }); },
        [] { return Variable("", "", true, false); });
    // The rows as bindRows shows them, with the secret ones masked.
    table_->setRowSource([&binding] {
        // One copy serves both the fields and the masking, so the same index means the same
        // variable in both lists.
        const std::vector<Variable> variables = binding.read().variables;
        std::vector<RowFields> fields = rowFields(variables);
        for (std::size_t index = 0; index < fields.size(); ++index)
            fields[index].masked = variables[index].secret;
        return fields;
    });
    connect(&binding, &RequestBinding::changed, table_, &RowsTable::refresh);
}

} // namespace vellumbry::app
