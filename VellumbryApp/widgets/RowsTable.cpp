#include "widgets/RowsTable.h"

#include "widgets/FollowingCaret.h"

#include "widgets/CodeTheme.h"
#include "widgets/PlainText.h"
#include "widgets/Switches.h"
#include "widgets/ThemeTint.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vellumbry::app {

namespace RowsTableText {

QString enabledLabel(const QString& noun, const QString& name)
{
    return QStringLiteral("Use ") + noun.toLower() + QLatin1Char(' ') + name;
}

QString nameLabel(const QString& noun)
{
    return noun + QStringLiteral(" name");
}

QString valueLabel(const QString& noun, const QString& name)
{
    if (name.isEmpty())
        return noun + QStringLiteral(" value");
    return noun + QStringLiteral(" value for ") + name;
}

QString removeLabel(const QString& noun, const QString& name)
{
    return QStringLiteral("Remove ") + noun.toLower() + QLatin1Char(' ') + name;
}

QString addTitle(const QString& noun)
{
    return QStringLiteral("Add ") + noun;
}

} // namespace RowsTableText

// One row's line. Its controls report the line's id as it is when they act.
struct RowsTable::Line : QWidget {
    using QWidget::QWidget;

    UUID id;
    QCheckBox* enabled = nullptr;
    QLineEdit* name = nullptr;
    QLineEdit* value = nullptr;
    QToolButton* remove = nullptr;
};

namespace {

QLineEdit* field(const QString& placeholder, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setPlaceholderText(placeholder);
    edit->setFont(codeFont());
    return edit;
}

// A field shows the row's text without disturbing the caret of a field that has it already.
void showText(QLineEdit& edit, const QString& text)
{
    replaceKeepingCaret(edit, text);
}

} // namespace

RowsTable::RowsTable(RowsTableOptions options, QWidget* parent)
    : QWidget(parent)
    , options_(std::move(options))
    , layout_(new QVBoxLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(4);
    if (options_.canAdd) {
        add_ = new QToolButton(this);
        add_->setAutoRaise(true);
        add_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        add_->setText(RowsTableText::addTitle(options_.noun));
        setSymbol(add_, "plus");
        layout_->addSpacing(2);
        layout_->addWidget(add_, 0, Qt::AlignLeft);
        connect(add_, &QToolButton::clicked, this, [this] {
            // The row the add makes takes the keys, as the table shows it.
            const QScopedValueRollback adding(adding_, true);
            emit edited(AddRow {});
        });
    }
}

RowsTable::~RowsTable() = default;

void RowsTable::setRowSource(std::function<std::vector<RowFields>()> source)
{
    source_ = std::move(source);
    refresh();
}

void RowsTable::refresh()
{
    rows_ = source_ ? source_() : std::vector<RowFields>();

    // Lines of rows that stay are kept, in the rows' order; the rest go.
    std::vector<Line*> kept;
    kept.reserve(rows_.size());
    Line* made = nullptr;
    for (const RowFields& row : rows_) {
        const auto found
            = std::find_if(lines_.begin(), lines_.end(), [&](const Line* line) { return line && line->id == row.id; });
        Line* line = nullptr;
        if (found != lines_.end()) {
            line = *found;
            *found = nullptr;
        } else {
            line = makeLine(row);
            made = line;
        }
        show(*line, row);
        kept.push_back(line);
    }
    for (Line* line : lines_) {
        // Later: the line may be the one whose remove button is still handling its click.
        if (line) {
            line->hide();
            line->deleteLater();
        }
    }
    lines_ = std::move(kept);
    bool moved = made != nullptr;
    for (std::size_t index = 0; index < lines_.size(); ++index) {
        if (layout_->indexOf(lines_[index]) != static_cast<int>(index)) {
            layout_->removeWidget(lines_[index]);
            layout_->insertWidget(static_cast<int>(index), lines_[index]);
            moved = true;
        }
        // A layout shows a new child of a shown table only later; show it now.
        lines_[index]->show();
    }
    if (moved)
        orderTabStops();
    if (adding_ && made && made->name->isEnabled())
        focusName(*made);
}

void RowsTable::orderTabStops()
{
    // A line made after the table goes to the end of the window's Tab chain; Tab follows the
    // screen instead: whatever comes before the table, the lines top to bottom, the add button.
    std::vector<QWidget*> stops;
    for (const Line* line : lines_) {
        for (QWidget* stop : { static_cast<QWidget*>(line->enabled), static_cast<QWidget*>(line->name),
                 static_cast<QWidget*>(line->value), static_cast<QWidget*>(line->remove) }) {
            if (stop)
                stops.push_back(stop);
        }
    }
    if (add_)
        stops.push_back(add_);
    if (stops.empty())
        return;
    // The last stop before the table: the table itself was placed in the chain where it stands.
    QWidget* before = previousInFocusChain();
    while (before != this && before && !before->isWindow()
        && (!(before->focusPolicy() & Qt::TabFocus) || isAncestorOf(before)))
        before = before->previousInFocusChain();
    if (before && before != this && !before->isWindow())
        QWidget::setTabOrder(before, stops.front());
    for (std::size_t index = 1; index < stops.size(); ++index)
        QWidget::setTabOrder(stops[index - 1], stops[index]);
}

void RowsTable::focusName(Line& line)
{
    line.name->setFocus(Qt::TabFocusReason);
    // Where the table scrolls, down to the new row.
    for (QWidget* above = parentWidget(); above; above = above->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(above)) {
            scroll->ensureWidgetVisible(line.name);
            break;
        }
    }
}

RowsTable::Line* RowsTable::makeLine(const RowFields& row)
{
    auto* line = new Line(this);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    line->id = row.id;
    line->enabled = new QCheckBox(line);
    line->name = field(options_.namePlaceholder, line);
    line->value = field(options_.valuePlaceholder, line);
    line->name->setEnabled(!options_.fixedNames);
    layout->addWidget(line->enabled);
    layout->addWidget(line->name, 1);
    layout->addWidget(line->value, 1);
    if (!options_.fixedNames) {
        line->remove = new QToolButton(line);
        line->remove->setAutoRaise(true);
        setSymbol(line->remove, "minus.circle", ThemeColor::secondaryText());
        layout->addWidget(line->remove);
    }

    // Any change, a screen reader's Toggle too (Switches.h).
    connect(line->enabled, &QCheckBox::toggled, line, [this, line](bool on) {
        emit edited(SetRowEnabled { line->id, on });
    });
    connect(line->name, &QLineEdit::textEdited, line, [this, line](const QString& text) {
        emit edited(SetRowName { line->id, utf8(text) });
    });
    connect(line->value, &QLineEdit::textEdited, line, [this, line](const QString& text) {
        emit edited(SetRowValue { line->id, utf8(text) });
    });
    if (line->remove)
        connect(line->remove, &QToolButton::clicked, line, [this, line] { emit edited(RemoveRow { line->id }); });
    return line;
}

void RowsTable::show(Line& line, const RowFields& row)
{
    const QString name = qString(row.name);
    showChecked(*line.enabled, row.enabled);
    showText(*line.name, name);
    // Hidden before it is filled: the text set into a field that still shows it goes to
    // assistive technology as it is.
    line.value->setEchoMode(row.masked ? QLineEdit::Password : QLineEdit::Normal);
    showText(*line.value, qString(row.value));
    line.enabled->setAccessibleName(RowsTableText::enabledLabel(options_.noun, name));
    line.name->setAccessibleName(RowsTableText::nameLabel(options_.noun));
    line.value->setAccessibleName(RowsTableText::valueLabel(options_.noun, name));
    if (line.remove) {
        line.remove->setAccessibleName(RowsTableText::removeLabel(options_.noun, name));
        setPlainToolTip(line.remove, RowsTableText::removeLabel(options_.noun, name));
    }
}

} // namespace vellumbry::app
