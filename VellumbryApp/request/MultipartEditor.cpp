/*
 * Edits the rows of a multipart form as one widget line per field. User actions go through change,
 * choose or a small handler, each of which alters a copy of fields_ and passes it to edit; edit
 * stores it, updates the lines and emits fieldsEdited. setFields takes the owner's list by the
 * same route but emits nothing, so the owner can answer the signal with setFields without starting
 * a loop.
 */
#include "request/MultipartEditor.h"

#include "request/BodyText.h"
#include "widgets/CodeTheme.h"
#include "widgets/EditorParts.h"
#include "widgets/ElidedLabel.h"
#include "widgets/PlainText.h"
#include "widgets/Switches.h"
#include "widgets/ThemeTint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vellumbry::app {

// The widgets of one field, made by makeLine and filled by showLine. KeyedLines finds a line again
// by its id, and the handlers look the field up by it too.
struct MultipartEditor::FieldLine : QWidget {
    using QWidget::QWidget;

    UUID id;
    QCheckBox* enabled = nullptr;
    QLineEdit* name = nullptr;
    QComboBox* kind = nullptr;
    QLineEdit* value = nullptr;
    ElidedLabel* files = nullptr;
    QPushButton* choose = nullptr;
    QToolButton* remove = nullptr;
};

namespace {

// setText moves the caret to the end, so a field that already shows the text is left alone.
void showText(QLineEdit& field, const QString& text)
{
    if (field.text() != text)
        field.setText(text);
}

} // namespace

MultipartEditor::MultipartEditor(PickFile pickFile, QWidget* parent)
    : QWidget(parent)
    , pickFile_(std::move(pickFile))
    , add_(nullptr)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // The lines take the layout's items from 0 on, and the button added next stays behind them as
    // each line is inserted ahead of it.
    lines_.attach(*layout);
    auto* add = borderlessButton("plus", QStringLiteral("Add Field"), this);
    add_ = add;
    layout->addWidget(add, 0, Qt::AlignLeft);
    connect(add, &QToolButton::clicked, this, [this] {
        std::vector<MultipartField> edited = fields_;
        edited.push_back(BodyText::newMultipartField());
        edit(std::move(edited));
    });
}

MultipartEditor::~MultipartEditor() = default;

std::vector<QWidget*> MultipartEditor::lines() const
{
    return { lines_.lines().begin(), lines_.lines().end() };
}

void MultipartEditor::setFields(const std::vector<MultipartField>& fields)
{
    fields_ = fields;
    lines_.sync<MultipartField>(
        fields, [this](const MultipartField& field) { return makeLine(field); },
        [this](FieldLine& line, const MultipartField& field) { showLine(line, field); });
}

MultipartEditor::FieldLine* MultipartEditor::makeLine(const MultipartField& field)
{
    // Has no parent yet; KeyedLines::sync inserts it into the layout, which makes it a child of
    // this editor.
    auto* line = new FieldLine;
    line->id = field.id;
    line->enabled = new QCheckBox(line);
    line->name = new QLineEdit(line);
    line->name->setPlaceholderText(QStringLiteral("Name"));
    // The same width on every line, so the lines read as columns; narrower only when the pane is.
    line->name->setMaximumWidth(160);
    line->name->setMinimumWidth(80);
    line->name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    line->name->setFont(codeFont());
    line->kind = new QComboBox(line);
    line->kind->addItems({ QStringLiteral("Text"), QStringLiteral("File") });
    line->kind->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    line->kind->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    line->value = new QLineEdit(line);
    line->value->setPlaceholderText(QStringLiteral("Value"));
    line->value->setAccessibleName(QStringLiteral("Field value"));
    line->value->setFont(codeFont());
    line->files = new ElidedLabel(line);
    line->files->setFont(codeFont());
    line->choose = new QPushButton(QStringLiteral("Choose\u2026"), line);
    line->remove = borderlessButton("minus.circle", {}, line);

    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(line->enabled);
    layout->addWidget(line->name);
    layout->addWidget(line->kind);
    layout->addWidget(line->value, 1);
    layout->addWidget(line->files, 1);
    layout->addWidget(line->choose);
    layout->addWidget(line->remove);

    // Any change, a screen reader's Toggle too (Switches.h).
    connect(line->enabled, &QCheckBox::toggled, line,
        [this, line](bool on) { change(line->id, [on](MultipartField& row) { row.enabled = on; }); });
    connect(line->name, &QLineEdit::textEdited, line,
        [this, line](const QString& text) { change(line->id, [&](MultipartField& row) { row.name = utf8(text); }); });
    // Index 1 is File, by the order of the entries added above; showLine maps isFile back the same
    // way. activated answers to the user only, so showLine does not trigger an edit.
    connect(line->kind, &QComboBox::activated, line,
        [this, line](int index) { change(line->id, [index](MultipartField& row) { row.isFile = index == 1; }); });
    connect(line->value, &QLineEdit::textEdited, line,
        [this, line](const QString& text) { change(line->id, [&](MultipartField& row) { row.value = utf8(text); }); });
    connect(line->choose, &QPushButton::clicked, line, [this, line] { choose(line->id); });
    connect(line->remove, &QToolButton::clicked, line, [this, line] {
        std::vector<MultipartField> edited = fields_;
        // Removal goes by id, since the line's position may have changed since it was made.
        std::erase_if(edited, [&](const MultipartField& row) { return row.id == line->id; });
        edit(std::move(edited));
    });
    return line;
}

void MultipartEditor::showLine(FieldLine& line, const MultipartField& field)
{
    const QString name = qString(field.name);
    showChecked(*line.enabled, field.enabled);
    line.enabled->setAccessibleName(QStringLiteral("Use field ") + name);
    showText(*line.name, name);
    line.name->setAccessibleName(QStringLiteral("Field name"));
    line.kind->setCurrentIndex(field.isFile ? 1 : 0);
    line.kind->setAccessibleName(QStringLiteral("Kind of field ") + name);
    showText(*line.value, qString(field.value));
    // Text and files are both filled in whatever the kind, and only the matching one is visible,
    // so a switch of kind has its content ready.
    line.value->setVisible(!field.isFile);
    const QString files = BodyText::filesLine(field);
    line.files->setFullText(files.isEmpty() ? QStringLiteral("No file") : files);
    tintText(line.files, files.isEmpty() ? ThemeColor::secondaryText() : ThemeColor::text());
    line.files->setVisible(field.isFile);
    line.choose->setVisible(field.isFile);
    line.choose->setAccessibleName(QStringLiteral("Choose a file for ") + name);
    line.remove->setAccessibleName(QStringLiteral("Remove field ") + name);
    setPlainToolTip(line.remove, QStringLiteral("Remove field ") + name);
}

// Applies a change to the row with this id in a copy of the list; other rows stay as they are. An
// id that matches no row still leads to edit, with an unchanged list.
void MultipartEditor::change(const UUID& id, const std::function<void(MultipartField&)>& apply)
{
    std::vector<MultipartField> edited = fields_;
    for (MultipartField& row : edited) {
        if (row.id == id)
            apply(row);
    }
    edit(std::move(edited));
}

void MultipartEditor::edit(std::vector<MultipartField> edited)
{
    // The lines and fields_ are brought up to date before the signal, so a listener that calls
    // fields() gets the new list.
    setFields(edited);
    emit fieldsEdited(edited);
}

void MultipartEditor::choose(const UUID& id)
{
    const QPointer<MultipartEditor> self(this);
    const auto chosen = pickFile_();
    // The panel is modal: the tab may have been closed meanwhile.
    if (!self || !chosen)
        return;
    // Copied after the picker closes and not before, so changes made to the fields while it was
    // open are kept.
    std::vector<MultipartField> edited = fields_;
    BodyText::chooseMultipartFile(edited, id, *chosen);
    edit(std::move(edited));
}

} // namespace vellumbry::app
