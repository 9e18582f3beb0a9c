/*
 * Shows one history entry: a request line, a line of context and, below the divider, its outcome.
 * The constructor builds all of it from its own copy of the entry, and just one of the response,
 * error and empty panels exists afterwards. While shown inside another window, the detail also
 * lends that window the request's name as its title; showEvent saves the old title and
 * giveTitleBack restores it.
 */
#include "response/HistoryDetail.h"

#include "response/ErrorView.h"
#include "response/HistoryText.h"
#include "response/ResponseContent.h"
#include "response/ViewParts.h"

#include "AppModel.h"
#include "widgets/CodeTheme.h"
#include "widgets/Colors.h"
#include "widgets/ElidedLabel.h"
#include "widgets/EmptyStatePanel.h"
#include "widgets/PlainText.h"
#include "widgets/ThemeTint.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellumbry::app {

HistoryDetail::HistoryDetail(AppModel& model, HistoryEntry entry, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , entry_(std::move(entry))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* requestLine = new QWidget(this);
    auto* request = new QHBoxLayout(requestLine);
    request->setContentsMargins(12, 8, 12, 8);
    request->setSpacing(10);
    QFont code = codeFont();
    // The code font at this widget's own text size, so method and URL match the text around them.
    code.setPointSizeF(font().pointSizeF());
    const QString label = historyMethodLabel(entry_);
    method_ = plainLabel(label, requestLine);
    QFont bold = code;
    bold.setBold(true);
    method_->setFont(bold);
    tintText(method_, methodColor(utf8(label)));
    request->addWidget(method_);
    url_ = new ElidedLabel(qString(entry_.url), requestLine);
    url_->setCopyable(true);
    url_->setFont(code);
    url_->setCopier([this](const QString& text) { model_.copyText(utf8(text)); });
    // The URL takes the width left between the method and the button.
    request->addWidget(url_, 1);
    openRequest_ = new QPushButton(QStringLiteral("Open Request"), requestLine);
    connect(openRequest_, &QPushButton::clicked, this, [this] { model_.addHistoryEntryToCollection(entry_); });
    request->addWidget(openRequest_);
    layout->addWidget(requestLine);

    context_ = plainLabel(historyContextParts(entry_).join(QLatin1Char(' ')), this);
    context_->setFont(styledFont(TextStyle::callout, font()));
    context_->setContentsMargins(12, 0, 12, 8);
    tintText(context_, ThemeColor::secondaryText());
    layout->addWidget(context_);
    layout->addWidget(partDivider(this));

    // Each case sets only its own pointer, so the other two keep their initial value.
    switch (historyOutcome(entry_)) {
    case HistoryOutcome::response: {
        ResponseExtras extras;
        if (entry_.truncated)
            extras.error = truncatedBodyNote;
        response_ = new ResponseContent(
            model_, std::make_shared<const HTTPResponse>(rebuiltResponse(entry_)), std::move(extras), this);
        layout->addWidget(response_, 1);
        break;
    }
    case HistoryOutcome::error:
        // The error is dereferenced unchecked: historyOutcome may answer error only for an entry
        // that has one.
        error_ = new ErrorView(*entry_.error, this);
        layout->addWidget(error_, 1);
        break;
    case HistoryOutcome::nothing:
        nothing_ = new EmptyStatePanel(
            QStringLiteral("No Response"), "point.3.connected.trianglepath.dotted", nothingCameBackText(entry_), this);
        layout->addWidget(nothing_, 1);
        break;
    }
}

// Clearing the pointer makes a second call harmless and lets the next show take the title again.
void HistoryDetail::giveTitleBack()
{
    if (titledWindow_)
        titledWindow_->setWindowTitle(previousTitle_);
    titledWindow_ = nullptr;
}

void HistoryDetail::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QWidget* top = window();
    // A detail that is itself the window has no title to borrow. A window already titled is
    // skipped as well, as when it returns from being minimised: saving again would store the
    // request's name as the previous title and lose the real one.
    if (top == this || titledWindow_ == top)
        return;
    titledWindow_ = top;
    // Saved before the line below overwrites it.
    previousTitle_ = top->windowTitle();
    top->setWindowTitle(qString(entry_.request.name));
}

void HistoryDetail::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A detail that goes is hidden first (the window may be going too, so it is not touched
    // later); one whose window was only minimised keeps the title.
    if (!event->spontaneous())
        giveTitleBack();
}

} // namespace vellumbry::app
