/*
 * Edits a request's own headers in a table and lists below it, for reading only, those it takes
 * from its folder and collection. Both parts draw on the RequestBinding: the table writes through
 * binding.edit(), and its changed signal runs refresh(), which updates the table and rebuilds the
 * inherited rows if they differ from those on show.
 */
#include "request/HeadersEditor.h"

#include "request/InheritedHeaders.h"
#include "request/RequestBinding.h"
#include "widgets/CodeTheme.h"
#include "widgets/EditorParts.h"
#include "widgets/ElidedLabel.h"
#include "widgets/PlainText.h"
#include "widgets/RowsTable.h"
#include "widgets/ScrollPages.h"
#include "widgets/SectionTitle.h"
#include "widgets/ThemeTint.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vellumbry::app {

HeadersEditor::HeadersEditor(RequestBinding& binding, QWidget* parent)
    : QWidget(parent)
    , binding_(binding)
    , table_(new RowsTable({ QStringLiteral("Header"), QStringLiteral("Name"), QStringLiteral("Value"), false, true }))
    , inherited_(new QWidget)
    , inheritedColumn_(new QVBoxLayout(inherited_))
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    table_->setParent(content);
    column->addWidget(table_);

    inheritedColumn_->setContentsMargins(0, 0, 0, 0);
    inheritedColumn_->setSpacing(8);
    inheritedColumn_->addWidget(new SectionTitle(QStringLiteral("From the folder and collection"), inherited_));
    inherited_->setParent(content);
    column->addWidget(inherited_);
    column->addStretch(1);

    fillWithScrollArea(this, content);

    // The functions keep a reference to the binding, which therefore has to outlive the table.
    // Each edit replaces the request's whole header list.
    bindRows<KeyValue>(
        *table_, [&binding] { return binding.read().headers; },
        [&binding](std::vector<KeyValue> rows) { binding.edit([&](APIRequest& request) { request.headers = rows; }); },
        [] { return KeyValue("", ""); });
    connect(&binding, &RequestBinding::changed, this, &HeadersEditor::refresh);
    // Fills the tab for the first time; changed reports only what comes later.
    refresh();
}

void HeadersEditor::refresh()
{
    table_->refresh();
    Workspace* workspace = binding_.workspace();
    // Without a workspace there is nothing to inherit from, and the empty list hides the whole
    // section, title included.
    std::vector<KeyValue> headers
        = workspace ? inheritedHeaders(workspace->collection(), binding_.requestID()) : std::vector<KeyValue>();
    inherited_->setVisible(!headers.empty());
    // Rebuilt only when they changed, so that a selection in them survives typing above.
    if (inheritedRows_ && headers == shownInherited_)
        return;
    shownInherited_ = std::move(headers);
    // The old rows go at once with all their labels, so the new ones never share the column with
    // them. On the first call this deletes null, which does nothing.
    delete inheritedRows_;
    inheritedRows_ = new QWidget(inherited_);
    auto* grid = new QGridLayout(inheritedRows_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    grid->setColumnMinimumWidth(0, inheritedNameWidth);
    grid->setColumnStretch(1, 1);
    inheritedLines_.clear();
    for (std::size_t index = 0; index < shownInherited_.size(); ++index) {
        const KeyValue& header = shownInherited_[index];
        auto* name = new ElidedLabel(inheritedRows_);
        name->setFont(codeFont());
        name->setFullText(qString(header.name));
        // Matches the minimum width of the grid's first column, so the values start at the same
        // place in every row, and the other column takes the rest of the width.
        name->setFixedWidth(inheritedNameWidth);
        name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        name->setCopyable(true);
        auto* value = plainLabel(qString(header.value), inheritedRows_);
        value->setFont(codeFont());
        value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        value->setWordWrap(true);
        tintText(value, ThemeColor::secondaryText());
        // A long value wraps over several lines; aligning the name to the top keeps it beside the
        // first of them.
        grid->addWidget(name, int(index), 0, Qt::AlignTop);
        grid->addWidget(value, int(index), 1);
        // Holds the rows as text in the order shown, such as "Accept: application/json". It is
        // cleared and filled together with the labels, so the two stay in step.
        inheritedLines_.push_back(qString(header.name) + QStringLiteral(": ") + qString(header.value));
    }
    inheritedColumn_->addWidget(inheritedRows_);
}

} // namespace vellumbry::app
