/*
 * Shows the result of a session's last operation as a column of widgets, one for each content
 * block, or as raw JSON. A change in the session or of the Raw switch leads to a refresh, which
 * updates the header and rebuilds the column only when the result's number or the display mode
 * differs from what is shown. Images are decoded on workers and come back through a mailbox that
 * each block owns, so a picture can appear after its block is laid out. On destruction the blocks
 * must go before the workers.
 */
#include "mcp/MCPResultView.h"

#include "MCPSession.h"
#include "Mailbox.h"
#include "Workers.h"
#include "mcp/MCPImageDecoding.h"
#include "mcp/MCPResultText.h"
#include "widgets/Colors.h"
#include "widgets/EmptyStatePanel.h"
#include "widgets/FrameParts.h"
#include "widgets/PlainText.h"
#include "widgets/ReadableArea.h"
#include "widgets/SectionTitle.h"
#include "widgets/ThemeTint.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vellumbry::app {

namespace {

constexpr int maxImageHeight = 320;

QLabel* secondaryLabel(const std::string& text, QWidget* parent)
{
    QLabel* label = plainLabel(qString(text), parent);
    label->setWordWrap(true);
    tintText(label, ThemeColor::secondaryText());
    return label;
}

std::string prettyJSON(const Tree& tree)
{
    return tree.jsonString(true);
}

} // namespace

// --- One block

MCPContentView::MCPContentView(const MCPContent& content, Workers& workers, const MCPTextBlock& texts, QWidget* parent)
    : QWidget(parent)
    , column_(new QVBoxLayout(this))
    , mailbox_(std::make_shared<Mailbox>(this))
{
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(4);
    // The block's type selects one branch at compile time; the last one takes whatever the others
    // don't name and relies on its `json` member. The object name set in each branch tells the
    // kind of block.
    std::visit(
        [&](const auto& block) {
            using Block = std::decay_t<decltype(block)>;
            if constexpr (std::is_same_v<Block, MCPContent::Text>) {
                setObjectName(QStringLiteral("text"));
                column_->addWidget(texts.text(block.text, this));
            } else if constexpr (std::is_same_v<Block, MCPContent::Image>) {
                setObjectName(QStringLiteral("image"));
                // Decoding can take long, so it runs off the main thread. The function holds
                // copies of the data and a share of the mailbox, so it needs nothing from the
                // block, which may be deleted meanwhile. `this` is used only inside the posted
                // function, because widgets may be touched on the main thread only.
                workers.start([mailbox = mailbox_, data = block.data, mimeType = block.mimeType, this] {
                    std::optional<QImage> image = MCPImageDecoding::image(data);
                    mailbox->post([this, image = std::move(image), mimeType] { showImage(image, mimeType); });
                });
            } else if constexpr (std::is_same_v<Block, MCPContent::Audio>) {
                setObjectName(QStringLiteral("audio"));
                column_->addWidget(secondaryLabel(MCPResultText::audioLine(block), this));
            } else if constexpr (std::is_same_v<Block, MCPContent::Link>) {
                setObjectName(QStringLiteral("link"));
                auto* row = new QHBoxLayout;
                auto* symbol = new QLabel(this);
                setSymbol(symbol, "link", 14);
                row->addWidget(symbol, 0, Qt::AlignTop);
                QLabel* text = plainLabel(qString(MCPResultText::linkLine(block)), this);
                text->setWordWrap(true);
                text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
                row->addWidget(text, 1);
                column_->addLayout(row);
            } else if constexpr (std::is_same_v<Block, MCPContent::Resource>) {
                setObjectName(QStringLiteral("resource"));
                auto* row = new QHBoxLayout;
                auto* symbol = new QLabel(this);
                setSymbol(symbol, "doc", 12, ThemeColor::secondaryText());
                row->addWidget(symbol, 0, Qt::AlignTop);
                QLabel* line = secondaryLabel(MCPResultText::resourceLine(block), this);
                QFont font = line->font();
                font.setPointSizeF(font.pointSizeF() * 0.85);
                line->setFont(font);
                row->addWidget(line, 1);
                column_->addLayout(row);
                // Text and blob are tested separately, so a resource with both shows both, and one
                // with neither shows just its address line.
                if (block.text)
                    column_->addWidget(texts.text(*block.text, this));
                if (block.blob)
                    column_->addWidget(secondaryLabel(MCPResultText::binaryLine(*block.blob), this));
            } else {
                setObjectName(QStringLiteral("other"));
                column_->addWidget(texts.json(block.json, this));
            }
        },
        content.value);
}

MCPContentView::~MCPContentView()
{
    // Closed before the members and child widgets go, since a decode may still hold its share of
    // the mailbox and post to it.
    mailbox_->close();
}

// Runs some time after the constructor, once the decode is done. Until then `picture_` is null,
// and it stays null when there is no image.
void MCPContentView::showImage(const std::optional<QImage>& image, const std::string& mimeType)
{
    if (!image) {
        column_->addWidget(secondaryLabel(MCPResultText::imageFallback(mimeType), this));
        return;
    }
    // The full-size image is kept, so that each later fit scales from the original and repeated
    // resizing doesn't add blur.
    image_ = *image;
    picture_ = new QLabel(this);
    picture_->setObjectName(QStringLiteral("picture"));
    picture_->setAccessibleName(qString(MCPResultText::imageName(mimeType)));
    picture_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The view's width decides the picture's, not the other way round.
    picture_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column_->addWidget(picture_);
    // The block may already have its final width, in which case no resize event would follow to
    // fit the picture.
    fitPicture();
}

void MCPContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitPicture();
}

void MCPContentView::fitPicture()
{
    // Resize events also reach text, audio and other blocks, and image blocks whose decode isn't
    // done; none of them has a picture to fit.
    if (!picture_ || image_.isNull())
        return;
    // A view that isn't laid out yet can be 0 wide; a bound of at least 1 keeps the target from
    // being empty for that reason.
    const QSize bound(std::max(1, width()), maxImageHeight);
    // Scaling to the bound can enlarge, so the result is capped at the original size. In a view
    // 400 wide, 1600 x 800 becomes 400 x 200, while 50 x 40 would scale up to 400 x 320 and is
    // capped back to 50 x 40.
    const QSize size = image_.size().boundedTo(image_.size().scaled(bound, Qt::KeepAspectRatio));
    // Many width changes leave the size as it was, for example when the image is already shown at
    // its full size; the costly smooth scaling is then skipped.
    if (!picture_->pixmap().isNull() && picture_->pixmap().size() == size)
        return;
    picture_->setPixmap(QPixmap::fromImage(
        size == image_.size() ? image_ : image_.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    // The label's vertical policy is Fixed, so the height has to follow the picture each time it
    // is scaled.
    picture_->setFixedHeight(size.height());
}

// --- The tab

MCPResultView::MCPResultView(MCPSession& session, QWidget* parent, MCPLargeTextMaker largeText)
    : QWidget(parent)
    , session_(session)
    , texts_(std::move(largeText))
    , workers_(std::make_unique<Workers>())
{
    setObjectName(QStringLiteral("mcpResult"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    layout->addWidget(stack_);
    empty_ = new EmptyStatePanel(QStringLiteral("No Result Yet"), "play.circle",
        QStringLiteral("Call a tool, read a resource or get a prompt. The JSON-RPC messages are on the Exchange tab."),
        stack_);
    stack_->addWidget(empty_);

    auto* page = new QWidget(stack_);
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 6, 12, 6);
    header->setSpacing(8);
    title_ = plainLabel(QString(), page);
    title_->setObjectName(QStringLiteral("resultTitle"));
    title_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    header->addWidget(title_);
    badge_ = plainLabel(QStringLiteral("Tool error"), page);
    badge_->setObjectName(QStringLiteral("toolError"));
    QFont badgeFont = badge_->font();
    badgeFont.setPointSizeF(badgeFont.pointSizeF() * 0.85);
    badgeFont.setWeight(QFont::DemiBold);
    badge_->setFont(badgeFont);
    // The red is resolved from the palette handed in, not once here, so it can suit the palette in
    // use.
    followPalette(badge_, "badge", [this](const QPalette& palette) {
        badge_->setStyleSheet(QStringLiteral("QLabel { color: white; background: %1; border-radius: 8px; padding: 2px "
                                             "6px; }")
                                  .arg(SystemColor::red.resolve(palette).name()));
    });
    header->addWidget(badge_);
    elapsed_ = secondaryLabel("", page);
    elapsed_->setObjectName(QStringLiteral("elapsed"));
    // Undoes the wrapping that secondaryLabel turns on: the time is a few characters in a row and
    // should stay on one line.
    elapsed_->setWordWrap(false);
    header->addWidget(elapsed_);
    header->addStretch(1);
    raw_ = new QCheckBox(QStringLiteral("Raw"), page);
    // `toggled` comes for a user's click and for setChecked alike, so both ways end in setShowRaw.
    connect(raw_, &QCheckBox::toggled, this, &MCPResultView::setShowRaw);
    header->addWidget(raw_);
    copy_ = new QPushButton(QStringLiteral("Copy"), page);
    connect(copy_, &QPushButton::clicked, this, &MCPResultView::copyRaw);
    header->addWidget(copy_);
    pageColumn->addLayout(header);
    pageColumn->addWidget(divider(page));
    auto* scroll = new ReadableArea(QStringLiteral("Result"), page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    blocks_ = new QWidget(scroll);
    blocks_->setObjectName(QStringLiteral("blocks"));
    blocksLayout_ = new QVBoxLayout(blocks_);
    blocksLayout_->setContentsMargins(12, 12, 12, 12);
    blocksLayout_->setSpacing(10);
    scroll->setWidget(blocks_);
    pageColumn->addWidget(scroll, 1);
    // Added after the empty panel, so this page has index 1, which refresh() selects by number.
    stack_->addWidget(page);

    connect(&session_, &MCPSession::changed, this, &MCPResultView::refresh);
    refresh();
}

// The blocks go first, so that no image decode is still posting to them.
MCPResultView::~MCPResultView()
{
    // Left to QWidget's destructor, the blocks would be deleted only after the members, `workers_`
    // among them. Deleting the stack here runs each block's destructor, which closes its mailbox,
    // while the workers still exist.
    delete stack_;
    workers_.reset();
}

void MCPResultView::setShowRaw(bool raw)
{
    // Stored before the switch is set: setChecked emits `toggled`, which calls this method again
    // with the same value. That inner call finds the switch already right and goes no deeper, and
    // the outer refresh() then has nothing left to rebuild.
    showRaw_ = raw;
    if (raw_->isChecked() != raw)
        raw_->setChecked(raw);
    refresh();
}

void MCPResultView::copyRaw() const
{
    // Reads the session rather than the widgets, so the copy is the complete JSON even while
    // blocks are shown. Without a result the clipboard keeps what it had.
    if (const auto& result = session_.result())
        QApplication::clipboard()->setText(qString(prettyJSON(result->raw)));
}

bool MCPResultView::showsEmptyState() const
{
    return stack_->currentWidget() == empty_;
}

void MCPResultView::refresh()
{
    const std::optional<MCPResult>& result = session_.result();
    // The old blocks stay on the hidden page; they are replaced when a result with another number
    // comes.
    if (!result) {
        stack_->setCurrentWidget(empty_);
        return;
    }
    stack_->setCurrentIndex(1);
    title_->setText(qString(session_.resultTitle()));
    badge_->setVisible(result->isError);
    elapsed_->setVisible(session_.resultSeconds().has_value());
    if (session_.resultSeconds())
        elapsed_->setText(qString(MCPResultText::elapsed(*session_.resultSeconds())));
    // The header above is cheap and set each time, but the blocks are kept when number and mode
    // match. Rebuilding on each signal would decode the images again and lose the user's text
    // selection.
    if (shownResult_ == session_.resultNumber() && shownRaw_ == showRaw_)
        return;
    shownResult_ = session_.resultNumber();
    shownRaw_ = showRaw_;
    rebuild(*result);
}

void MCPResultView::rebuild(const MCPResult& result)
{
    // An item taken from the layout belongs to the caller and doesn't own its widget, so both are
    // deleted. For the stretch at the end, widget() is null and deleting it does nothing.
    while (QLayoutItem* item = blocksLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // A large text takes the height the other blocks leave; else they keep to the top.
    const auto endColumn = [this] {
        // Looks through all descendants of `blocks_`, so it has to run after the last block is
        // added; both ways out of this method call it.
        if (!blocks_->findChild<QWidget*>(QStringLiteral("largeText")))
            blocksLayout_->addStretch(1);
    };
    if (showRaw_) {
        blocksLayout_->addWidget(texts_.json(result.raw, blocks_));
        endColumn();
        return;
    }
    // Not an alternative to the content: whatever blocks came along are still listed below the
    // note.
    if (result.inputRequests) {
        QLabel* note = plainLabel(
            QStringLiteral(
                "The server needs more input (a 2026-07-28 multi round-trip request). Vellumbry shows what it "
                "asked for but can\u2019t answer it yet:"),
            blocks_);
        note->setWordWrap(true);
        tintText(note, warningColor);
        blocksLayout_->addWidget(note);
        blocksLayout_->addWidget(texts_.json(*result.inputRequests, blocks_));
    }
    for (const MCPContent& content : result.content)
        blocksLayout_->addWidget(new MCPContentView(content, *workers_, texts_, blocks_));
    if (result.structured) {
        blocksLayout_->addWidget(new SectionTitle(QStringLiteral("Structured content"), blocks_));
        blocksLayout_->addWidget(texts_.json(*result.structured, blocks_));
    } else if (result.content.empty() && !result.inputRequests) {
        // Reached only when there are no blocks, no structured content and no input requests, so
        // that the page is never blank.
        blocksLayout_->addWidget(secondaryLabel("An empty result.", blocks_));
    }
    endColumn();
}

} // namespace vellumbry::app
