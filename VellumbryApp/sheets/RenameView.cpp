/*
 * Lets the user edit the name of the selected request, folder or collection and hands the result
 * to the model. RenameRules supplies the texts and decides when the button is enabled; the view
 * builds itself from them once, in its constructor. A click on the button and Return in the field
 * both lead to commit(), which dismisses the sheet before it calls the model, while the callback
 * given to addSheetButtons dismisses without renaming.
 */
#include "RenameView.h"

#include "SheetStyle.h"
#include "TextTrimming.h"

#include "AppModel.h"

#include "widgets/PlainText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellumbry::app {

QString RenameRules::currentName(const AppModel& model, const Selection& selection)
{
    const Workspace* workspace = model.workspace(selection.workspace);
    if (!workspace)
        return {};
    const APICollection& collection = workspace->collection();
    // The request is looked at first, then the folder. An id whose request or folder is gone gives
    // an empty name and doesn't fall through to the collection's.
    if (const auto requestID = selection.requestID()) {
        const APIRequest* request = collection.request(*requestID);
        return request ? qString(request->name) : QString();
    }
    if (const auto folderID = selection.folderID()) {
        const APIFolder* folder = collection.folder(*folderID);
        return folder ? qString(folder->name) : QString();
    }
    return qString(collection.name);
}

QString RenameRules::note(const Selection& selection)
{
    return selection.item == Selection::collectionItem ? QStringLiteral("Changes the name in opencollection.yml.")
                                                       : QStringLiteral("The file is renamed to match.");
}

bool RenameRules::canRename(const QString& name)
{
    return !trimmedHorizontally(name).isEmpty();
}

RenameView::RenameView(AppModel& model, Selection selection, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , selection_(std::move(selection))
    , dismiss_(std::move(dismiss))
{
    setObjectName(QStringLiteral("rename"));
    setFixedWidth(width);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    const QString current = RenameRules::currentName(model_, selection_);
    QLabel* title
        = styledLabel(QStringLiteral("Rename \u201C") + current + QStringLiteral("\u201D"), TextStyle::headline, this);
    title->setObjectName(QStringLiteral("title"));
    layout->addWidget(title);

    field_ = new QLineEdit(current, this);
    field_->setObjectName(QStringLiteral("name"));
    field_->setPlaceholderText(QStringLiteral("Name"));
    field_->setAccessibleName(QStringLiteral("New name"));
    field_->selectAll();
    layout->addWidget(field_);
    QLabel* note = secondaryLabel(RenameRules::note(selection_), TextStyle::callout, this);
    note->setObjectName(QStringLiteral("note"));
    layout->addWidget(note);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    rename_ = addSheetButtons(
        buttons, QStringLiteral("Rename"), QStringLiteral("renameButton"), [this] { dismiss_(); }, this)
                  .action;
    connect(rename_, &QPushButton::clicked, this, &RenameView::commit);
    layout->addLayout(buttons);

    const auto follow = [this] { rename_->setEnabled(RenameRules::canRename(field_->text())); };
    connect(field_, &QLineEdit::textChanged, this, follow);
    // Return in the field commits even with a blank name: the sheet closes and the model
    // ignores the empty name.
    connect(field_, &QLineEdit::returnPressed, this, &RenameView::commit);
    // The field got its text before the connection was made, so the button's first state is set by
    // hand.
    follow();
}

void RenameView::commit()
{
    // The button and Return can both arrive here; the flag keeps the sheet from being dismissed,
    // and the model from being called, a second time.
    if (committed_)
        return;
    committed_ = true;
    const QString name = field_->text();
    const QString current = RenameRules::currentName(model_, selection_);
    // dismiss_ may destroy this sheet, so what is needed afterwards goes into locals first, and no
    // member may be used after that call.
    AppModel& model = model_;
    const Selection selection = selection_;
    dismiss_();
    // Compared untrimmed, so a blank added at the end counts as a change.
    if (name == current)
        return;
    model.rename(selection, utf8(name));
}

} // namespace vellumbry::app
