/*
 * Shows and edits the one file sent as a request body. The owner sets the list with setFiles(),
 * which emits nothing; a file chosen or a content type typed by the user updates files_ first and
 * then emits the whole list.
 */
#include "request/FileBodyEditor.h"

#include "request/BodyText.h"
#include "widgets/CodeTheme.h"
#include "widgets/EditorParts.h"
#include "widgets/ElidedLabel.h"
#include "widgets/PlainText.h"
#include "widgets/ThemeTint.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellumbry::app {

FileBodyEditor::FileBodyEditor(PickFile pickFile, QWidget* parent)
    : QWidget(parent)
    , pickFile_(std::move(pickFile))
    , path_(new ElidedLabel(this))
    , choose_(new QPushButton(QStringLiteral("Choose\u2026"), this))
    , contentType_(new QLineEdit(this))
{
    path_->setFont(codeFont());
    contentType_->setPlaceholderText(QStringLiteral("Content-Type (leave empty to guess from the name)"));
    contentType_->setAccessibleName(QStringLiteral("Content type"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);
    layout->addWidget(secondaryLabel(QStringLiteral("Sends one file as the whole body."), this));
    auto* row = new QHBoxLayout;
    row->addWidget(path_, 1);
    row->addWidget(choose_);
    layout->addLayout(row);
    layout->addWidget(contentType_);
    layout->addWidget(secondaryLabel(
        QStringLiteral(
            "Files inside the collection folder are saved with a relative path, so they work for everyone who "
            "clones it. Vellumbry offers to copy a file from elsewhere into it."),
        this, true));
    layout->addStretch(1);

    connect(choose_, &QPushButton::clicked, this, &FileBodyEditor::choose);
    // textEdited comes only from typing, so the setText() in setFiles() does not return as an
    // edit.
    connect(contentType_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (files_.empty())
            return;
        std::vector<FileVariant> edited = files_;
        // Only the first variant changes; the others stay in the list and are emitted with it.
        edited.front().contentType = utf8(text);
        files_ = edited;
        emit filesEdited(edited);
    });
    // Puts the widgets in their empty state: the "No file chosen" text and a hidden content type
    // field.
    setFiles({});
}

void FileBodyEditor::setFiles(const std::vector<FileVariant>& files)
{
    files_ = files;
    if (files.empty()) {
        path_->setFullText(QStringLiteral("No file chosen"));
        tintText(path_, ThemeColor::secondaryText());
    } else {
        path_->setFullText(qString(files.front().path));
        tintText(path_, ThemeColor::text());
    }
    contentType_->setVisible(!files.empty());
    const QString contentType = files.empty() ? QString() : qString(files.front().contentType);
    // setText() would move the cursor to the end, so it is skipped when the text already matches,
    // as when the owner hands back what is being typed in the middle of the field.
    if (contentType_->text() != contentType)
        contentType_->setText(contentType);
}

void FileBodyEditor::choose()
{
    // Turns null if the editor is destroyed while pickFile_() runs, so no member may be touched
    // after that call until it has been checked.
    const QPointer<FileBodyEditor> self(this);
    const auto chosen = pickFile_();
    // The panel is modal: the tab may have been closed meanwhile.
    if (!self || !chosen)
        return;
    const std::vector<FileVariant> edited = BodyText::withChosenFile(files_, *chosen);
    // Shown and stored before the signal, so a slot that calls files() gets the new list. The
    // signal carries the local copy, which a setFiles() from a slot cannot change.
    setFiles(edited);
    emit filesEdited(edited);
}

} // namespace vellumbry::app
