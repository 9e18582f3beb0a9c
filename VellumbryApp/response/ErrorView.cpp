/*
 * Builds a scrolling column that stands where a response would: a title, the message, then only
 * those parts the details call for. The constructor does all the work once, and a part that is
 * left out stays null, or an empty list, for the accessors. What to offer comes from errorRemedies
 * and the note's wording from unresolvedSentence, so the code here only lays them out.
 */
#include "response/ErrorView.h"

#include "response/ErrorText.h"

#include "widgets/Colors.h"
#include "widgets/PlainText.h"
#include "widgets/ThemeTint.h"
#include "widgets/WrappingText.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellumbry::app {

UnresolvedNote::UnresolvedNote(const std::vector<std::string>& names, QWidget* parent)
    : SymbolLabel("questionmark.diamond", unresolvedSentence(names), warningColor, TextStyle::callout, parent)
{
    setWordWrap(true);
}

// Empty details carry no callback, names or script errors, so only the title and message appear.
ErrorView::ErrorView(const std::string& message, QWidget* parent)
    : ErrorView(message, Details {}, parent)
{
}

ErrorView::ErrorView(const std::string& message, Details details, QWidget* parent)
    : ReadableArea(QString::fromUtf8(requestFailedTitle), parent)
{
    setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which is what makes its labels wrap now that the
    // horizontal bar is off.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);

    auto* title = new SymbolLabel(
        "exclamationmark.triangle.fill", QString::fromUtf8(requestFailedTitle), warningColor, TextStyle::body, content);
    title->textLabel()->setFont(headlineFont(title->textLabel()->font()));
    layout->addWidget(title);

    // A long address in it breaks where it must rather than running past the pane's edge.
    message_ = new WrappingText(qString(message), content);
    // A stop of the Tab chain, where the keys select and copy it: named by what it is.
    message_->setAccessibleName(QStringLiteral("Message"));
    layout->addWidget(message_);

    // Whether a callback is set stands for "a file was unreadable". It has to be read here, before
    // the connect below moves the callback out of details.
    const ErrorRemedies remedies = errorRemedies(static_cast<bool>(details.chooseFile), details.workspace);
    if (remedies.chooseFile) {
        chooseFile_ = new QPushButton(QStringLiteral("Choose File\u2026"), content);
        chooseFile_->setEnabled(remedies.chooseFileEnabled);
        connect(chooseFile_, &QPushButton::clicked, this, [action = std::move(details.chooseFile)] { action(); });
        layout->addWidget(chooseFile_, 0, Qt::AlignLeft);
    }
    if (!details.unresolved.empty()) {
        unresolved_ = new UnresolvedNote(details.unresolved, content);
        layout->addWidget(unresolved_);
    }
    for (const std::string& error : details.scriptErrors) {
        QLabel* line = plainLabel(qString(error), content);
        line->setFont(styledFont(TextStyle::code, line->font()));
        line->setWordWrap(true);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        tintText(line, errorColor);
        scriptErrors_.push_back(line);
        layout->addWidget(line);
    }
    // Takes the spare height, so a short error stays at the top instead of spreading out.
    layout->addStretch(1);
    setWidget(content);
}

QString ErrorView::message() const
{
    return message_->text();
}

} // namespace vellumbry::app
