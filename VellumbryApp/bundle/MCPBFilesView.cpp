/*
 * Shows the outcome of a folder read as one scrolling page: the checks' findings, a one-line
 * summary, a collapsible file list and the entries left out. Data only comes in, through
 * setIssues, setReading and setContents, and each of the two that bring rows clears the old ones
 * first. The file rows are built lazily: setContents stores the files to list, and fillFileRows
 * turns them into labels once the list is open. The text getters read the widgets back, so they
 * report what the page holds and not the data it was given.
 */
#include "MCPBFilesView.h"

#include "MCPBFormRules.h"
#include "widgets/Colors.h"
#include "widgets/DisclosureButton.h"
#include "widgets/ReadableArea.h"
#include "widgets/ScrollPages.h"
#include "widgets/SectionTitle.h"
#include "widgets/ThemeTint.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace vellumbry::app {
namespace {

// The format is set to plain text before the text goes in, so a file name or message that contains
// markup is shown literally instead of being rendered.
QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    return label;
}

// Wrapping is switched off again here so that each path stays on one row, and the text can be
// selected with the mouse for copying.
QLabel* captionRow(const QString& text, bool secondary, QWidget* parent)
{
    QLabel* label = plainLabel(text, parent);
    label->setWordWrap(false);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (secondary)
        tintText(label, ThemeColor::secondaryText());
    return label;
}

// A label with a symbol before its text, like the checks' rows.
QWidget* symbolRow(
    std::string_view symbol, ThemeColor color, const QString& text, const QString& accessible, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(row);
    setSymbol(icon, symbol, 14, color);
    icon->setAlignment(Qt::AlignTop);
    QLabel* label = plainLabel(text, row);
    label->setObjectName(QStringLiteral("issueText"));
    // The accessible name may say more than the visible text, such as the "Error: " prefix from
    // setIssues. The row carries it as well as the label because issueTexts reads it from the row.
    row->setAccessibleName(accessible);
    label->setAccessibleName(accessible);
    layout->addWidget(icon);
    layout->addWidget(label, 1);
    return row;
}

// Empties the layout at once, while the widgets themselves go when the event loop next gets to
// them. takeAt hands the item over to the caller, and deleting an item does not delete its widget,
// so both need their own delete. Only widgets placed directly in the layout are handled, not those
// of a nested layout.
void clear(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

} // namespace

MCPBFilesView::MCPBFilesView(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setSpacing(8);
    layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    fillWithScrollArea(this, column, Qt::ScrollBarAlwaysOn);

    layout->addWidget(new SectionTitle(QStringLiteral("Checks"), column));
    // The findings are a stop of the Tab chain, read whole as the focus comes to them.
    checksGroup_ = new ReadableGroup(QStringLiteral("Checks"), column);
    checks_ = new QVBoxLayout(checksGroup_);
    checks_->setContentsMargins(0, 0, 0, 0);
    checks_->setSpacing(4);
    layout->addWidget(checksGroup_);

    layout->addWidget(new SectionTitle(QStringLiteral("In the bundle"), column));
    summary_ = plainLabel({}, column);
    layout->addWidget(summary_);

    filesToggle_ = new DisclosureButton(QStringLiteral("Files"), column);
    layout->addWidget(filesToggle_);
    fileList_ = new QWidget(column);
    auto* fileRows = new QVBoxLayout(fileList_);
    fileRows->setSpacing(2);
    fileRows->setContentsMargins(16, 0, 0, 0);
    // Matches the toggle, which starts unchecked; from here on the toggled handler keeps the two
    // in step.
    fileList_->setVisible(false);
    layout->addWidget(fileList_);
    more_ = plainLabel({}, column);
    tintText(more_, ThemeColor::secondaryText());
    more_->setVisible(false);
    layout->addWidget(more_);
    // Rows are filled in before the list is shown. The line for the remaining files appears only
    // when the list is open and there is something to count.
    connect(filesToggle_, &QToolButton::toggled, this, [this](bool open) {
        if (open)
            fillFileRows();
        fileList_->setVisible(open);
        more_->setVisible(open && !more_->text().isEmpty());
    });

    // Title, rows and hint share this one widget, so a single setVisible hides the whole section
    // when nothing was left out.
    leftOut_ = new QWidget(column);
    auto* leftOutLayout = new QVBoxLayout(leftOut_);
    leftOutLayout->setContentsMargins(0, 0, 0, 0);
    leftOutLayout->addWidget(new SectionTitle(QStringLiteral("Left out"), leftOut_));
    leftOutRows_ = new QVBoxLayout;
    leftOutRows_->setSpacing(2);
    leftOutLayout->addLayout(leftOutRows_);
    QLabel* hint = plainLabel(QStringLiteral("Add a .mcpbignore file to the folder (one name, folder/ or *.ext per "
                                             "line) to leave out more."),
        leftOut_);
    tintText(hint, ThemeColor::secondaryText());
    leftOutLayout->addWidget(hint);
    leftOut_->setVisible(false);
    layout->addWidget(leftOut_);
    layout->addStretch(1);
    // Comes last because it uses summary_ and filesToggle_. The page then says it is reading until
    // the first setContents.
    setReading();
}

// Replaces all findings. An empty list still yields one row, so issueTexts then returns that
// single reassuring text and not an empty list. The rows start with this view as parent, and
// adding them to the layout moves them under checksGroup_.
void MCPBFilesView::setIssues(const std::vector<MCPBIssue>& issues)
{
    clear(checks_);
    if (issues.empty()) {
        checks_->addWidget(
            symbolRow("checkmark.seal", methodColor("GET"), QStringLiteral("Everything Claude needs is there."),
                QStringLiteral("Everything Claude needs is there."), this));
        return;
    }
    for (const MCPBIssue& issue : issues) {
        // Any level other than error is drawn and announced as a warning.
        const bool error = issue.level == MCPBIssue::Level::error;
        const QString message = QString::fromStdString(issue.message);
        checks_->addWidget(symbolRow(error ? "xmark.octagon.fill" : "exclamationmark.triangle.fill",
            error ? SystemColor::red : SystemColor::orange, message,
            (error ? QStringLiteral("Error: ") : QStringLiteral("Warning: ")) + message, this));
    }
}

// Leaves the rows of the previous read in place; only the summary and the toggle change, and an
// open list stays open while its toggle is disabled.
void MCPBFilesView::setReading()
{
    summary_->setText(QStringLiteral("Reading the folder\u2026"));
    filesToggle_->setEnabled(false);
}

void MCPBFilesView::setContents(const MCPBContents& contents, bool hasIcon)
{
    summary_->setText(MCPBFormRules::summaryText(contents, hasIcon));
    filesToggle_->setEnabled(true);
    // The rows are made when the list is open: it starts closed, and a large folder's rows
    // needn't hold up the window that just read it.
    listed_.assign(contents.files.begin(),
        contents.files.begin()
            + static_cast<std::ptrdiff_t>(std::min(contents.files.size(), MCPBFormRules::listedFileLimit)));
    // Must be reset before fillFileRows runs, which would otherwise return early and leave an open
    // list empty after the clear.
    rowsMade_ = false;
    clear(fileList_->layout());
    if (filesToggle_->isChecked())
        fillFileRows();
    // Set even while the list is closed, because the toggled handler later decides from this text
    // whether to show the line.
    more_->setText(MCPBFormRules::moreFilesText(contents.files.size()));
    more_->setVisible(filesToggle_->isChecked() && !more_->text().isEmpty());

    clear(leftOutRows_);
    for (const std::string& entry : contents.skipped)
        leftOutRows_->addWidget(captionRow(QString::fromStdString(entry), true, leftOut_));
    leftOut_->setVisible(!contents.skipped.empty());
}

void MCPBFilesView::focusChecks()
{
    checksGroup_->setFocus(Qt::OtherFocusReason);
}

// Builds the rows at most once per setContents, so closing and reopening the list neither repeats
// nor rebuilds them.
void MCPBFilesView::fillFileRows()
{
    if (rowsMade_)
        return;
    rowsMade_ = true;
    for (const MCPBFile& file : listed_)
        fileList_->layout()->addWidget(captionRow(MCPBFormRules::fileRowText(file), false, fileList_));
}

// Reads accessible names, so a finding comes back with its "Error: " or "Warning: " prefix, which
// the visible label lacks.
QStringList MCPBFilesView::issueTexts() const
{
    QStringList texts;
    for (int index = 0; index < checks_->count(); ++index)
        if (QWidget* row = checks_->itemAt(index)->widget())
            texts.append(row->accessibleName());
    return texts;
}

// Empty until the list has been opened; closing it again only hides the rows, so they are still
// returned.
QStringList MCPBFilesView::fileRowTexts() const
{
    QStringList texts;
    QLayout* rows = fileList_->layout();
    for (int index = 0; index < rows->count(); ++index)
        if (auto* label = qobject_cast<QLabel*>(rows->itemAt(index)->widget()))
            texts.append(label->text());
    return texts;
}

QString MCPBFilesView::summary() const
{
    return summary_->text();
}

// Returns the text even while the line is hidden behind a closed list.
QString MCPBFilesView::moreLine() const
{
    return more_->text();
}

bool MCPBFilesView::showsLeftOut() const
{
    // isHidden reflects only this widget's own setting, so the answer holds even when the tab or
    // window is not on screen; isVisible would be false there.
    return !leftOut_->isHidden();
}

} // namespace vellumbry::app
