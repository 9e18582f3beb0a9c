#include "response/BodyView.h"

#include "response/BodyTextPage.h"
#include "response/BodyTextView.h"

#include "AppModel.h"
#include "widgets/EmptyStatePanel.h"
#include "widgets/Icons.h"
#include "widgets/PageTabs.h"
#include "widgets/PlainText.h"

#include "transport/HTTPResponse.h"

#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <malloc.h>

namespace vellumbry::app {

namespace {

constexpr std::size_t largeBody = 1'000'000;

} // namespace

BodyView::BodyView(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , choice_(new PageTabList(QStringLiteral("View"), this))
    , choices_(new QButtonGroup(this))
    , pages_(new QStackedWidget(this))
    , textPage_(new BodyTextPage(pages_))
    , text_(textPage_->textView())
    , findBar_(textPage_->findBar())
    , imageArea_(new QScrollArea(pages_))
    , image_(new QLabel(imageArea_))
{
    // Pretty | Raw, the label "View" read but not shown.
    auto* segments = new QHBoxLayout(choice_);
    segments->setContentsMargins(6, 6, 6, 6);
    segments->setSpacing(0);
    for (const auto& [title, id] :
        { std::pair { QStringLiteral("Pretty"), 0 }, std::pair { QStringLiteral("Raw"), 1 } }) {
        auto* segment = new QPushButton(title, choice_);
        segment->setCheckable(true);
        segment->setChecked(id == 0);
        segment->setFocusPolicy(Qt::TabFocus);
        choices_->addButton(segment, id);
        segments->addWidget(segment);
    }
    segments->addStretch(1);
    choices_->setExclusive(true);
    // The chosen segment in the accent colour: a sunken button alone reads as chosen in a light
    // palette and as the other one in a dark palette.
    choice_->setStyleSheet(
        QStringLiteral("QPushButton { padding: 3px 16px; border: 1px solid palette(mid); background: palette(button); }"
                       "QPushButton:checked { background: palette(highlight); color: palette(highlighted-text);"
                       " border-color: palette(highlight); }"));
    connect(choices_, &QButtonGroup::idClicked, this, [this](int id) { setRaw(id == 1); });

    text_->setAccessibleName(QStringLiteral("Response body"));

    image_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    image_->setMargin(20);
    imageArea_->setWidget(image_);
    imageArea_->setWidgetResizable(false);
    imageArea_->setFrameShape(QFrame::NoFrame);
    imageArea_->setBackgroundRole(QPalette::Window);

    pages_->addWidget(textPage_);
    pages_->addWidget(imageArea_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(choice_);
    layout->addWidget(pages_, 1);
    choice_->hide();
}

QAbstractButton* BodyView::prettyButton() const
{
    return choices_->button(0);
}

QAbstractButton* BodyView::rawButton() const
{
    return choices_->button(1);
}

void BodyView::setResponse(std::shared_ptr<const HTTPResponse> response)
{
    if (response == response_)
        return;
    response_ = std::move(response);
    // Shown at once for a JSON body, before its rendering comes back (which hides it again for the
    // rare one that is no text): the focus that was on Pretty or Raw before a send goes back there
    // as the response comes.
    if (response_->isJSON() && !response_->isImage() && !response_->body.empty())
        choice_->show();
    render();
}

void BodyView::setRaw(bool raw)
{
    choices_->button(raw ? 1 : 0)->setChecked(true);
    if (raw == raw_)
        return;
    raw_ = raw;
    render();
}

void BodyView::render()
{
    if (!response_)
        return;
    const std::uint64_t generation = ++generation_;
    rendering_ = true;
    model_.runInBackground(
        [response = response_, raw = raw_, view = QPointer<BodyView>(this), generation]() -> std::function<void()> {
            auto rendering = std::make_shared<BodyRendering>();
            try {
                *rendering = renderBody(*response, raw);
            } catch (const std::exception& error) {
                // Out of memory, most likely: say so where the body would be.
                rendering->shape = BodyShape::text;
                rendering->text = ShownText::plain(std::string("The body couldn\u2019t be shown: ") + error.what());
            }
            // The scratch of a large rendering (the decoded text, the pieces the text grew through)
            // was freed on this worker, whose heap keeps freed pages for itself: give them back, so a
            // window that showed one big body does not go on holding several times its size.
            if (response->body.size() >= largeBody)
                malloc_trim(0);
            return [view, generation, rendering] {
                if (view)
                    view->showRendering(generation, std::move(*rendering));
            };
        });
}

void BodyView::showRendering(std::uint64_t generation, BodyRendering rendering)
{
    if (generation != generation_)
        return;
    rendering_ = false;
    shownShape_ = rendering.shape;
    choice_->setVisible(rendering.shape == BodyShape::text && response_->isJSON());
    // The segments say what is on screen: a body too large or not valid enough to pretty-print
    // is shown as it is, and Pretty has nothing to offer for it.
    if (rendering.shape == BodyShape::text) {
        choices_->button(rendering.pretty ? 0 : 1)->setChecked(true);
        const bool prettyFailed = !raw_ && !rendering.pretty;
        prettyButton()->setEnabled(!prettyFailed);
        setPlainToolTip(prettyButton(),
            prettyFailed ? QStringLiteral("This body is too large or not valid JSON, so it is shown as it is.")
                         : QString());
    }
    switch (rendering.shape) {
    case BodyShape::image:
        image_->setPixmap(QPixmap::fromImage(rendering.image));
        image_->adjustSize();
        image_->setAccessibleName(imageAccessibleName(rendering.image.size()));
        pages_->setCurrentWidget(imageArea_);
        break;
    case BodyShape::text:
        text_->setText(std::make_shared<const ShownText>(std::move(rendering.text)));
        textPage_->setCut(rendering.cut);
        pages_->setCurrentWidget(textPage_);
        break;
    case BodyShape::empty:
    case BodyShape::binary: {
        const bool empty = rendering.shape == BodyShape::empty;
        auto* note = empty ? new EmptyStatePanel(
                         QStringLiteral("Empty Body"), "doc", QStringLiteral("The response has no body."), pages_)
                           : new EmptyStatePanel(QStringLiteral("Binary Data"), "doc.zipper",
                               binaryDescription(response_->body.size(), response_->contentType()), pages_);
        if (note_) {
            pages_->removeWidget(note_);
            note_->deleteLater();
        }
        note_ = note;
        pages_->addWidget(note_);
        pages_->setCurrentWidget(note_);
        break;
    }
    }
    emit rendered();
}

BodyActions::BodyActions(AppModel& model, QWidget* parent)
    : QToolButton(parent)
    , model_(model)
{
    // First: the button is described to assistive technology as what it is when first changed.
    setPopupMode(QToolButton::InstantPopup);
    setIcon(symbolIcon("square.and.arrow.up"));
    setAutoRaise(true);
    setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    setAccessibleName(QStringLiteral("Body actions"));
    setToolTip(QStringLiteral("Copy or save the body"));
    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("Copy Body"), this, &BodyActions::copyBody);
    menu->addAction(QStringLiteral("Save Body\u2026"), this, &BodyActions::saveBody);
    setMenu(menu);
}

void BodyActions::copyBody()
{
    if (response_)
        model_.copyText(response_->text());
}

void BodyActions::saveBody()
{
    if (response_)
        model_.saveResponseBody(std::shared_ptr<const std::string>(response_, &response_->body),
            suggestedBodyFileName(response_->contentType()));
}

} // namespace vellumbry::app
