/*
 * Takes a curl command as text and has the model make a request of it. Each edit goes through
 * textChanged, which stores the text and derives from it both the state of the Import button and
 * the list of files the request would read. Import passes the stored text to the model; success
 * closes the sheet through the dismiss callback, and failure shows the reason on the sheet.
 */
#include "CurlImportView.h"

#include "CurlPaste.h"
#include "SheetStyle.h"

#include "AppModel.h"

#include "widgets/CodeEditor.h"
#include "widgets/Colors.h"
#include "widgets/PlainText.h"
#include "widgets/ThemeTint.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellumbry::app {

CurlImportView::CurlImportView(
    AppModel& model, const QString& clipboard, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , dismiss_(std::move(dismiss))
{
    setObjectName(QStringLiteral("curlImport"));
    setFixedSize(size);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);

    layout->addWidget(styledLabel(QStringLiteral("Paste a cURL Command"), TextStyle::headline, this));
    layout->addWidget(secondaryLabel(QStringLiteral("From a terminal, API docs, or a browser\u2019s \u201CCopy as "
                                                    "cURL\u201D. Its URL, method, headers, body and auth become a new "
                                                    "request."),
        TextStyle::callout, this));

    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setMinimumHeight(180);
    auto* inFrame = new QVBoxLayout(frame);
    inFrame->setContentsMargins(1, 1, 1, 1);
    editor_ = new CodeEditor(CodeEditor::Language::plain, frame);
    editor_->setObjectName(QStringLiteral("command"));
    editor_->setLabel(QStringLiteral("cURL command"));
    inFrame->addWidget(editor_);
    layout->addWidget(frame, 1);

    filesBox_ = new QWidget(this);
    filesBox_->setObjectName(QStringLiteral("filesBox"));
    auto* filesLayout = new QVBoxLayout(filesBox_);
    filesLayout->setContentsMargins(0, 0, 0, 0);
    filesLayout->setSpacing(2);
    QLabel* filesTitle = styledLabel(
        QStringLiteral("When sent, this request reads these files from this computer:"), TextStyle::callout, filesBox_);
    tintText(filesTitle, warningColor);
    filesLayout->addWidget(filesTitle);
    files_ = styledLabel(QString(), TextStyle::callout, filesBox_);
    files_->setObjectName(QStringLiteral("files"));
    files_->setFont(monospacedFont(TextStyle::callout));
    files_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    filesLayout->addWidget(files_);
    filesBox_->hide();
    layout->addWidget(filesBox_);

    // Qualified because the class has an errorLine accessor of its own that would hide the free
    // function.
    error_ = app::errorLine(this);
    layout->addWidget(error_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    import_ = addSheetButtons(
        buttons, QStringLiteral("Import"), QStringLiteral("import"), [this] { dismiss_(); }, this)
                  .action;
    connect(import_, &QPushButton::clicked, this, &CurlImportView::importText);
    layout->addLayout(buttons);

    connect(editor_, &CodeEditor::textEdited, this, &CurlImportView::textChanged);
    // Clipboard text that is not a curl command is left out. The direct call sets text_, the
    // button and the file list at the start, without relying on setText to emit textEdited.
    textChanged(CurlPaste::isCurlCommand(clipboard) ? clipboard : QString());
    editor_->setText(text_);
    editor_->setFocus();
}

void CurlImportView::textChanged(const QString& text)
{
    text_ = text;
    // Some text is enough here: a faulty command can still be submitted, so that importCurl can
    // say what is wrong with it.
    import_->setEnabled(CurlPaste::canImport(text_));
    // A command that does not parse, perhaps half typed, yields no files, which hides the box
    // until the text reads again.
    const QStringList files = CurlPaste::filesRead(text_);
    files_->setText(files.join(u'\n'));
    filesBox_->setVisible(!files.isEmpty());
}

void CurlImportView::importText()
{
    if (!CurlPaste::canImport(text_))
        return;
    // The model may ask where a new collection goes first; the sheet can be gone after that.
    QPointer<CurlImportView> self(this);
    // Copied because the member goes away with the sheet, while a successful import calls it
    // without checking that the sheet is still there.
    const std::function<void()> dismiss = dismiss_;
    const auto failure = model_.importCurl(utf8(text_));
    if (!failure) {
        dismiss();
        return;
    }
    // Without the sheet there is no error line to write to, and model_ is a member that is gone as
    // well.
    if (!self)
        return;
    showError(error_, qString(*failure));
    model_.announce(*failure);
}

} // namespace vellumbry::app
