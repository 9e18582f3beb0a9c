/*
 * Edits a request body through a mode picker and one editor that is built for the current mode. A
 * user's change, from the picker, Format or the editor, goes through edit(), which changes a copy
 * of the body, stores it, emits it and calls display(). display() brings the widgets in line with
 * body_ and has makeContent() build a new editor only when the mode on show differs.
 */
#include "request/BodyEditor.h"

#include "request/BodyText.h"
#include "request/FileBodyEditor.h"
#include "request/MultipartEditor.h"
#include "widgets/CodeEditor.h"
#include "widgets/EditorParts.h"
#include "widgets/EmptyStatePanel.h"
#include "widgets/PlainText.h"
#include "widgets/RowsTable.h"
#include "widgets/ScrollPages.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vellumbry::app {

BodyEditor::BodyEditor(PickFile pickFile, QWidget* parent)
    : QWidget(parent)
    , pickFile_(std::move(pickFile))
    , modes_(new QComboBox(this))
    , format_(new QPushButton(QStringLiteral("Format"), this))
    , contentHolder_(new QWidget(this))
{
    // An entry's index is the mode's position in EnumCases; display() and the activated slot both
    // convert by it, so the entries must keep that order.
    for (const Body::Mode mode : EnumCases<Body::Mode>::all)
        modes_->addItem(qString(label(mode)));
    modes_->setAccessibleName(QStringLiteral("Body"));
    modes_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    format_->setToolTip(QStringLiteral("Indent the JSON"));
    format_->setAutoDefault(false);

    auto* bar = new QWidget(this);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(12, 8, 12, 8);
    auto* label = new QLabel(QStringLiteral("Body"), bar);
    label->setBuddy(modes_);
    barLayout->addWidget(label);
    barLayout->addWidget(modes_);
    barLayout->addStretch(1);
    barLayout->addWidget(format_);

    auto* holderLayout = new QVBoxLayout(contentHolder_);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(dividerLine(this));
    layout->addWidget(contentHolder_, 1);

    // activated comes only from a user's choice, not from setCurrentIndex(), so display() can set
    // the picker without causing an edit.
    connect(modes_, &QComboBox::activated, this, [this](int index) {
        const Body::Mode mode = EnumCases<Body::Mode>::all[std::size_t(index)];
        edit([mode](Body& body) { body.mode = mode; });
    });
    connect(format_, &QPushButton::clicked, this, [this] {
        // Text that is not JSON gives no value, so the click changes and emits nothing. This can
        // happen, as canFormat() lets very long text through unchecked.
        if (const auto indented = BodyText::formatted(body_.raw))
            edit([&](Body& body) { body.raw = *indented; });
    });
    display();
}

void BodyEditor::setBody(const Body& body)
{
    body_ = body;
    display();
}

void BodyEditor::setEditable(bool editable)
{
    editable_ = editable;
    // display() can lock an editor but has no step that unlocks one. Forgetting the mode makes it
    // build a fresh editor, which is how editing comes back.
    contentMode_.reset();
    display();
}

void BodyEditor::display()
{
    const auto modes = EnumCases<Body::Mode>::all;
    modes_->setCurrentIndex(int(std::find(modes.begin(), modes.end(), body_.mode) - modes.begin()));
    modes_->setEnabled(editable_);
    format_->setVisible(body_.mode == Body::Mode::json);
    // Checked on every change of the text: the button is there for valid JSON only.
    format_->setEnabled(editable_ && body_.mode == Body::Mode::json && BodyText::canFormat(body_.raw));
    // An empty contentMode_ equals no mode, so the first display and the one after setEditable()
    // always build.
    if (contentMode_ != body_.mode)
        makeContent();
    // At most one accessor finds its editor, and none does in the "No Body" mode. This also runs
    // right after an edit made in the editor itself, which is then handed the value it has just
    // reported.
    if (auto* editor = rawEditor())
        editor->setText(qString(body_.raw));
    else if (auto* table = formTable())
        table->refresh();
    else if (auto* multipart = multipartEditor())
        multipart->setFields(body_.multipart);
    else if (auto* file = fileEditor())
        file->setFiles(body_.files);
    // Repeated on each display, after the values are in, and not only when the editor is built.
    if (!editable_)
        lockForReading(content_);
}

void BodyEditor::makeContent()
{
    if (content_) {
        // Deleted later, not at once: a slot of bodyEdited may call setBody() with another mode
        // while the old editor's own signal is still running. Hiding it keeps it from showing
        // beside the new one until then.
        content_->hide();
        content_->deleteLater();
    }
    content_ = nullptr;
    contentMode_ = body_.mode;
    switch (body_.mode) {
    case Body::Mode::none:
        content_ = new EmptyStatePanel(QStringLiteral("No Body"), "doc",
            QStringLiteral("Choose JSON, a form, a file or text above."), contentHolder_);
        break;
    case Body::Mode::json:
    case Body::Mode::text:
    case Body::Mode::xml:
    case Body::Mode::sparql: {
        // All four text modes edit body_.raw, so going from JSON to XML shows the same text in a
        // new editor; only JSON gets its own language.
        auto* editor = new CodeEditor(
            body_.mode == Body::Mode::json ? CodeEditor::Language::json : CodeEditor::Language::plain, contentHolder_);
        editor->setObjectName(QStringLiteral("rawBody"));
        editor->setLabel(BodyText::editorLabel(body_.mode));
        connect(editor, &CodeEditor::textEdited, this,
            [this](const QString& text) { edit([&](Body& body) { body.raw = utf8(text); }); });
        content_ = editor;
        break;
    }
    case Body::Mode::formURLEncoded: {
        auto* table
            = new RowsTable({ QStringLiteral("Field"), QStringLiteral("Name"), QStringLiteral("Value"), false, true });
        table->setObjectName(QStringLiteral("formBody"));
        // The table fetches its rows through the first function, hands back the whole list through
        // the second and gets a blank row from the third. That is why display() only refreshes it
        // and passes no rows.
        bindRows<KeyValue>(
            *table, [this] { return body_.form; },
            [this](std::vector<KeyValue> rows) { edit([&](Body& body) { body.form = std::move(rows); }); },
            [] { return KeyValue("", ""); });
        // content_ becomes the scrolling wrapper here, not the table, so formTable() has to search
        // inside it.
        content_ = scrolled(table, contentHolder_);
        break;
    }
    case Body::Mode::multipart: {
        auto* multipart = new MultipartEditor(pickFile_);
        connect(multipart, &MultipartEditor::fieldsEdited, this,
            [this](const std::vector<MultipartField>& fields) { edit([&](Body& body) { body.multipart = fields; }); });
        content_ = scrolled(multipart, contentHolder_);
        break;
    }
    case Body::Mode::file: {
        auto* file = new FileBodyEditor(pickFile_, contentHolder_);
        connect(file, &FileBodyEditor::filesEdited, this,
            [this](const std::vector<FileVariant>& files) { edit([&](Body& body) { body.files = files; }); });
        content_ = file;
        break;
    }
    }
    contentHolder_->layout()->addWidget(content_);
}

CodeEditor* BodyEditor::rawEditor() const
{
    return qobject_cast<CodeEditor*>(content_);
}

// Searches by object name below content_, since the table sits in a scrolling wrapper. The raw and
// file editors are content_ itself, so a cast is enough for them; it gives null for another type
// or for no content.
RowsTable* BodyEditor::formTable() const
{
    return content_ ? content_->findChild<RowsTable*>(QStringLiteral("formBody")) : nullptr;
}

MultipartEditor* BodyEditor::multipartEditor() const
{
    return content_ ? content_->findChild<MultipartEditor*>() : nullptr;
}

FileBodyEditor* BodyEditor::fileEditor() const
{
    return qobject_cast<FileBodyEditor*>(content_);
}

// Emits the local copy, so a slot that calls setBody() can replace body_ without altering the
// value other slots receive. display() comes last and shows whatever body_ holds by then.
void BodyEditor::edit(const std::function<void(Body&)>& change)
{
    Body edited = body_;
    change(edited);
    body_ = edited;
    emit bodyEdited(edited);
    display();
}

} // namespace vellumbry::app
