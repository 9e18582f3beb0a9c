#include "UpdateBannerView.h"
#include "widgets/Announcement.h"

#include "updater/UpdateTexts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

namespace vellumbry::app {

namespace {

constexpr int minimumBarHeight = 30;
constexpr int messageSpacing = 4;

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QFont calloutFont(QFont font)
{
    font.setPointSizeF(font.pointSizeF() * 0.92);
    return font;
}

Qt::Key shortcutKey(UpdateBannerAction action)
{
    switch (action) {
    case UpdateBannerAction::whatsNew:
        return Qt::Key_N;
    case UpdateBannerAction::skip:
        return Qt::Key_S;
    case UpdateBannerAction::later:
        return Qt::Key_L;
    case UpdateBannerAction::install:
        return Qt::Key_I;
    }
    return Qt::Key_unknown;
}

const char* objectNameOf(UpdateBannerAction action)
{
    switch (action) {
    case UpdateBannerAction::whatsNew:
        return "whatsNew";
    case UpdateBannerAction::skip:
        return "skip";
    case UpdateBannerAction::later:
        return "later";
    case UpdateBannerAction::install:
        return "install";
    }
    return "";
}

void makeLinkStyle(QPushButton* button)
{
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::Link));
    button->setPalette(palette);
}

void makeProminent(QPushButton* button)
{
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, palette.color(QPalette::Highlight));
    palette.setColor(QPalette::ButtonText, palette.color(QPalette::HighlightedText));
    button->setPalette(palette);
    button->setDefault(true);
}

} // namespace

int bannerMessageForm(int available, int fullWidth, int shortWidth)
{
    if (fullWidth <= available)
        return 0;
    if (shortWidth <= available)
        return 1;
    return 2;
}

QString bannerButtonTitle(UpdateBannerAction action, UpdateBannerStage stage)
{
    switch (action) {
    case UpdateBannerAction::whatsNew:
        return QStringLiteral("What’s New");
    case UpdateBannerAction::skip:
        return QStringLiteral("Skip This Version");
    case UpdateBannerAction::later:
        return QStringLiteral("Later");
    case UpdateBannerAction::install:
        return stage == UpdateBannerStage::installing ? QStringLiteral("Restart to Update") : QStringLiteral("Install");
    }
    return {};
}

QString bannerButtonShortcutText(UpdateBannerAction action)
{
    return QStringLiteral("Ctrl+Alt+Super+") + QChar(static_cast<char16_t>(shortcutKey(action)));
}

QString bannerButtonHint(UpdateBannerAction action, const UpdateBanner::Offer& offer)
{
    switch (action) {
    case UpdateBannerAction::whatsNew:
        return QStringLiteral("Shows what changed in version %1.").arg(offer.version);
    case UpdateBannerAction::skip:
        return QStringLiteral("Won’t offer version %1 again. Later versions still show here.").arg(offer.version);
    case UpdateBannerAction::later:
        return QStringLiteral("Hides this until the next check.");
    case UpdateBannerAction::install:
        // The update is never downloaded here: installing is the release page in the browser.
        return QStringLiteral("Opens the release page of version %1 in your browser.").arg(offer.version);
    }
    return {};
}

UpdateBannerView::UpdateBannerView(UpdateBanner& banner, OpenURL openURL, QWidget* parent)
    : QWidget(parent)
    , banner_(&banner)
    , openURL_(std::move(openURL))
{
    setObjectName(QStringLiteral("UpdateBanner"));
    setAccessibleName(QStringLiteral("Update available"));
    setMinimumHeight(minimumBarHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(calloutFont(font()));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    banner.addView(this);
    connect(&banner, &UpdateBanner::offerChanged, this, &UpdateBannerView::rebuild);
    rebuild();
}

void UpdateBannerView::rebuild()
{
    if (popover_)
        popover_->close();
    if (content_) {
        // Later: this may run inside a click on one of its buttons.
        content_->hide();
        content_->deleteLater();
    }
    message_ = nullptr;
    whatsNew_ = nullptr;
    const std::optional<UpdateBanner::Offer> offer = banner_ ? banner_->offer() : std::nullopt;
    const bool wasShowing = isVisible();
    setAccessibleDescription(offer ? UpdateBanner::announcement(*offer) : QString());
    setVisible(offer.has_value());
    if (!offer)
        return;

    auto* content = new QWidget(this);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(12, 5, 12, 5);
    row->setSpacing(8);

    auto* symbol = new QLabel(content);
    QIcon icon = QIcon::fromTheme(QStringLiteral("software-update-available"));
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_ArrowDown);
    symbol->setPixmap(icon.pixmap(16, 16));
    symbol->setAccessibleName(QString());
    row->addWidget(symbol);

    message_ = new BannerMessage(*offer, content);
    row->addWidget(message_, 1);
    row->addSpacing(6);

    for (const UpdateBannerAction action : offer->actions()) {
        auto* button = new QPushButton(bannerButtonTitle(action, offer->stage), content);
        button->setObjectName(QLatin1String(objectNameOf(action)));
        // Some room around the longer titles, which the style would otherwise fit tight.
        button->setMinimumWidth(button->sizeHint().width() + 16);
        button->setToolTip(bannerButtonShortcutText(action));
        button->setAccessibleDescription(bannerButtonHint(action, *offer));
        auto* shortcut = new QShortcut(
            QKeySequence(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | shortcutKey(action)), button);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, button, &QPushButton::click);
        switch (action) {
        case UpdateBannerAction::whatsNew:
            makeLinkStyle(button);
            whatsNew_ = button;
            connect(button, &QPushButton::clicked, this, &UpdateBannerView::showWhatsNew);
            break;
        case UpdateBannerAction::skip:
            connect(button, &QPushButton::clicked, this, [this] { choose(UpdateBannerChoice::skip); });
            break;
        case UpdateBannerAction::later:
            connect(button, &QPushButton::clicked, this, [this] { choose(UpdateBannerChoice::later); });
            break;
        case UpdateBannerAction::install:
            makeProminent(button);
            connect(button, &QPushButton::clicked, this, [this] { choose(UpdateBannerChoice::install); });
            break;
        }
        row->addWidget(button);
    }
    layout()->addWidget(content);
    content_ = content;
    setFixedHeight(std::max(minimumBarHeight, content->sizeHint().height()));
    announce(*this, wasShowing);
}

QAccessibleInterface* UpdateBannerView::makeAccessibleInterface()
{
    return new NotificationAccessible(*this, false);
}

void UpdateBannerView::choose(UpdateBannerChoice choice)
{
    if (banner_)
        banner_->finish(choice);
}

void UpdateBannerView::showWhatsNew()
{
    if (!banner_ || !banner_->offer())
        return;
    const UpdateBanner::Offer offer = *banner_->offer();
    if (offer.notes.isEmpty() && offer.notesURL) {
        openURL_(*offer.notesURL);
        return;
    }
    if (popover_)
        popover_->close();
    auto* popover = new WhatsNewPopover(
        offer, openURL_, [this] { choose(UpdateBannerChoice::install); }, this);
    QPoint below
        = whatsNew_ ? whatsNew_->mapToGlobal(QPoint(0, whatsNew_->height() + 4)) : mapToGlobal(QPoint(0, height()));
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        below.setX(std::clamp(below.x(), area.left(), std::max(area.left(), area.right() - popover->width())));
    }
    popover->move(below);
    popover->show();
    popover_ = popover;
}

QString UpdateBannerView::message() const
{
    return message_ ? message_->shownText() : QString();
}

void UpdateBannerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor bar = palette().color(QPalette::Window);
    painter.fillRect(rect(), bar.lightness() > 128 ? bar.darker(106) : bar.lighter(125));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(rect().bottomLeft(), rect().bottomRight());
}

BannerMessage::BannerMessage(const UpdateBanner::Offer& offer, QWidget* parent)
    : QWidget(parent)
    , available_(UpdateTexts::available(offer.appName, offer.version))
    , youHave_(UpdateTexts::youHave(offer.currentVersion))
    , versionOnly_(QStringLiteral("Version %1").arg(offer.version))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(available_ + QStringLiteral(". ") + youHave_);
}

QFont BannerMessage::primaryFont() const
{
    QFont medium = font();
    medium.setWeight(QFont::Medium);
    return medium;
}

int BannerMessage::form() const
{
    const int shortWidth = QFontMetrics(primaryFont()).horizontalAdvance(available_);
    const int fullWidth = shortWidth + messageSpacing + fontMetrics().horizontalAdvance(youHave_);
    return bannerMessageForm(width(), fullWidth, shortWidth);
}

QString BannerMessage::shownText() const
{
    switch (form()) {
    case 0:
        return available_ + QChar(u' ') + youHave_;
    case 1:
        return available_;
    default:
        return QFontMetrics(primaryFont()).elidedText(versionOnly_, Qt::ElideRight, width());
    }
}

QSize BannerMessage::sizeHint() const
{
    const int shortWidth = QFontMetrics(primaryFont()).horizontalAdvance(available_);
    return { shortWidth + messageSpacing + fontMetrics().horizontalAdvance(youHave_),
        std::max(QFontMetrics(primaryFont()).height(), fontMetrics().height()) };
}

QSize BannerMessage::minimumSizeHint() const
{
    return { 0, sizeHint().height() };
}

void BannerMessage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int chosen = form();
    const QString primary = chosen == 0 ? available_ : shownText();
    painter.setFont(primaryFont());
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect line = rect();
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, primary);
    if (chosen != 0)
        return;
    const int offset = QFontMetrics(primaryFont()).horizontalAdvance(available_) + messageSpacing;
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(line.adjusted(offset, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, youHave_);
}

WhatsNewPopover::WhatsNewPopover(
    const UpdateBanner::Offer& offer, UpdateBannerView::OpenURL openURL, std::function<void()> install, QWidget* parent)
    : QDialog(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("WhatsNew"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(380);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    auto* headline = plainLabel(QStringLiteral("What’s New in %1 %2").arg(offer.appName, offer.version), this);
    QFont bold = headline->font();
    bold.setBold(true);
    headline->setFont(bold);
    column->addWidget(headline);

    auto* notes = plainLabel(offer.notes, this);
    notes->setObjectName(QStringLiteral("notes"));
    notes->setWordWrap(true);
    notes->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    notes->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    notes->setFont(calloutFont(notes->font()));
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(notes);
    const int textWidth = 380 - 28;
    scroll->setFixedHeight(std::min(320, notes->heightForWidth(textWidth) + 2));
    column->addWidget(scroll);

    auto* buttons = new QHBoxLayout;
    if (offer.notesURL) {
        auto* open = new QPushButton(QStringLiteral("Open Release Notes"), this);
        open->setObjectName(QStringLiteral("openReleaseNotes"));
        open->setAutoDefault(false);
        makeLinkStyle(open);
        connect(open, &QPushButton::clicked, this, [openURL, link = *offer.notesURL] { openURL(link); });
        buttons->addWidget(open);
    }
    buttons->addStretch(1);
    auto* closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setObjectName(QStringLiteral("close"));
    closeButton->setAutoDefault(false);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(closeButton);
    auto* installButton = new QPushButton(bannerButtonTitle(UpdateBannerAction::install, offer.stage), this);
    installButton->setObjectName(QStringLiteral("install"));
    makeProminent(installButton);
    connect(installButton, &QPushButton::clicked, this, [this, install = std::move(install)] {
        close();
        install();
    });
    buttons->addWidget(installButton);
    column->addLayout(buttons);
    adjustSize();
}

void WhatsNewPopover::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    // A popup has no frame of its own.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace vellumbry::app
