/*
 * Builds the params page as one scrolling column, the query table above a path section with its
 * own heading and caption. Each table gets a reader and a writer over the shared binding, so no
 * rows are stored here: an edit reads the whole request, regroups its rows and writes the request
 * back. The binding's change signal then leads to refresh(), which reloads both tables.
 */
#include "request/ParamsEditor.h"

#include "request/ParamRows.h"
#include "request/RequestBinding.h"
#include "widgets/EditorParts.h"
#include "widgets/RowsTable.h"
#include "widgets/ScrollPages.h"
#include "widgets/SectionTitle.h"

#include <QVBoxLayout>

namespace vellumbry::app {

ParamsEditor::ParamsEditor(RequestBinding& binding, QWidget* parent)
    : QWidget(parent)
    , binding_(binding)
    , query_(new RowsTable({ QStringLiteral("Param"), QStringLiteral("Name"), QStringLiteral("Value"), false, true }))
    , path_(
          new RowsTable({ QStringLiteral("Path param"), QStringLiteral("Name"), QStringLiteral("Value"), true, false }))
    , pathSection_(new QWidget)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    column->addWidget(new SectionTitle(QStringLiteral("Query"), content));
    query_->setParent(content);
    column->addWidget(query_);
    auto* pathColumn = new QVBoxLayout(pathSection_);
    pathColumn->setContentsMargins(0, 0, 0, 0);
    pathColumn->setSpacing(8);
    pathColumn->addWidget(new SectionTitle(QStringLiteral("Path"), pathSection_));
    pathColumn->addWidget(secondaryLabel(QStringLiteral("From :names in the URL."), pathSection_, true));
    path_->setParent(pathSection_);
    pathColumn->addWidget(path_);
    pathSection_->setParent(content);
    column->addWidget(pathSection_);
    column->addStretch(1);

    fillWithScrollArea(this, content);

    // The callbacks keep a reference to the binding, so it has to outlive both tables. Only the
    // query table is given a maker of new rows; path rows come from the URL.
    bindRows<Param>(
        *query_, [&binding] { return queryRows(binding.read()); },
        [&binding](std::vector<Param> rows) { binding.write(withQueryRows(binding.read(), std::move(rows))); },
        newQueryRow);
    bindRows<Param>(
        *path_, [&binding] { return pathRows(binding.read()); },
        [&binding](std::vector<Param> rows) { binding.write(withPathRows(binding.read(), std::move(rows))); });
    connect(&binding, &RequestBinding::changed, this, &ParamsEditor::refresh);
    refresh();
}

void ParamsEditor::refresh()
{
    query_->refresh();
    path_->refresh();
    // Must follow the path table's refresh, since it asks for the rows just loaded. With no path
    // rows the heading and caption disappear too.
    pathSection_->setVisible(!path_->rows().empty());
}

} // namespace vellumbry::app
