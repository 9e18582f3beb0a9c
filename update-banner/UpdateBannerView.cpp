/*
 * Draws the update bar: a message that shortens with the width, the offer's buttons, and a popover
 * with the release notes. The view keeps no copy of the offer; rebuild() reads it from the banner
 * at construction and on each offerChanged signal, and replaces the whole row of widgets. Clicks
 * and shortcuts on the skip, later and install buttons, and Install in the popover, run through
 * choose() to the banner's finish(). BannerMessage chooses its form from its current width each
 * time it is asked or painted, so resizing needs no rebuild.
 */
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
// The gap between the two sentences of the message, in pixels rather than as a space character.
constexpr int messageSpacing = 4;
constexpr int symbolSize = 16;
// Used between the items of the row and also between the symbol and its text.
constexpr int rowSpacing = 8;

// The keys contain typographic apostrophes, so they are read as UTF-8; a key that differs by one
// character finds no translation.
QString bannerText(const char* key, const QStringList& values, const QString& language)
{
    return UpdateBannerTexts::text(QString::fromUtf8(key), values, language);
}

// QLabel guesses the format by default and could render notes that contain a visible "<b>" as rich
// text; the plain format shows them literally.
QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Scales the given size, so 13 points become 11.96, and the bar follows the application's font.
QFont calloutFont(QFont font)
{
    font.setPointSizeF(font.pointSizeF() * 0.92);
    return font;
}

// The letters belong to the action and not to the translated title, so they are the same in both
// languages.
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

// Names for finding the buttons, independent of language and stage, unlike their titles.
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
    // The palette is copied and changed, so the link colour is the one in force when the button is
    // made.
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
    // Makes Enter press this button in a dialog such as the popover.
    button->setDefault(true);
}

} // namespace

// Returns 0 for both sentences, 1 for the first alone and 2 for the version only. With widths of
// 274 and 150, 274 available pixels give 0, 200 give 1 and 149 give 2. Form 2 is the last resort
// and isn't measured here; shownText() cuts it to fit.
int bannerMessageForm(int available, int fullWidth, int shortWidth)
{
    if (fullWidth <= available)
        return 0;
    if (shortWidth <= available)
        return 1;
    return 2;
}

QString bannerButtonTitle(UpdateBannerAction action, UpdateBannerStage stage, const QString& language)
{
    switch (action) {
    case UpdateBannerAction::whatsNew:
        return bannerText("What’s New", {}, language);
    case UpdateBannerAction::skip:
        return bannerText("Skip This Version", {}, language);
    case UpdateBannerAction::later:
        return bannerText("Later", {}, language);
    case UpdateBannerAction::install:
        // When the update is already installing, what remains is the restart, so the title says
        // that.
        return stage == UpdateBannerStage::installing ? bannerText("Restart to Update", {}, language)
                                                      : bannerText("Install", {}, language);
    }
    return {};
}

QString bannerButtonShortcutText(UpdateBannerAction action)
{
    // Qt's key codes for letters equal their upper-case characters, so Key_N yields
    // "Ctrl+Alt+Super+N". The modifiers named here must match those of the shortcut in rebuild().
    return QStringLiteral("Ctrl+Alt+Super+") + QChar(static_cast<char16_t>(shortcutKey(action)));
}

QString bannerButtonHint(UpdateBannerAction action, const UpdateBanner::Offer& offer, const QString& language)
{
    switch (action) {
    case UpdateBannerAction::whatsNew:
        return bannerText("Shows what changed in version %@.", { offer.version }, language);
    case UpdateBannerAction::skip:
        return bannerText("Won’t offer version %@ again. Later versions still show here.", { offer.version }, language);
    case UpdateBannerAction::later:
        return bannerText("Hides this until the next check.", {}, language);
    case UpdateBannerAction::install: {
        // Where the app can't replace itself, the hint says that Install opens the release page, and why.
        const char* key = UpdateTexts::installHintKey(offer.installWay);
        // The values are filled in by position: the in-place text takes the app's name alone, the
        // others the version first and then the name.
        if (offer.installWay == UpdateInstallWay::inPlace)
            return bannerText(key, { offer.appName }, language);
        return bannerText(key, { offer.version, offer.appName }, language);
    }
    }
    return {};
}

UpdateBannerView::UpdateBannerView(UpdateBanner& banner, OpenURL openURL, QWidget* parent)
    : QWidget(parent)
    , banner_(&banner)
    , openURL_(std::move(openURL))
{
    setObjectName(QStringLiteral("UpdateBanner"));
    setAccessibleName(bannerText("Update available", {}, banner.language()));
    setMinimumHeight(minimumBarHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(calloutFont(font()));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&banner, &UpdateBanner::offerChanged, this, &UpdateBannerView::rebuild);
    // The signal reports changes from now on; an offer the banner already has is picked up here.
    rebuild();
}

void UpdateBannerView::rebuild()
{
    // The popover shows the previous offer, so it must not outlive it.
    if (popover_)
        popover_->close();
    if (content_) {
        // Later: this may run inside a click on one of its buttons.
        content_->hide();
        // Hiding takes effect at once, while the deletion waits for the event loop, so a button
        // whose click led here is still alive when its handler returns.
        content_->deleteLater();
    }
    // Both point into the content being deleted. Cleared before the early return below, they stay
    // null while there is no offer.
    message_ = nullptr;
    whatsNew_ = nullptr;
    const std::optional<UpdateBanner::Offer> offer = banner_ ? banner_->offer() : std::nullopt;
    // Read before setVisible() changes it, as announce() is told whether the bar was on screen
    // before this offer.
    const bool wasShowing = isVisible();
    const QString language = banner_ ? banner_->language() : QStringLiteral("en");
    const bool announces = banner_ && banner_->usesDockBadge();
    // Without an offer, or when the banner doesn't announce, the description is emptied so that no
    // earlier text lingers.
    setAccessibleDescription(offer && announces ? banner_->announcement(*offer) : QString());
    setVisible(offer.has_value());
    if (!offer)
        return;

    auto* content = new QWidget(this);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(12, 5, 12, 5);
    row->setSpacing(rowSpacing);

    message_ = new BannerMessage(*offer, language, content);
    // The stretch gives the message the spare width, which keeps the buttons at the right edge.
    row->addWidget(message_, 1);
    row->addSpacing(6);

    for (const UpdateBannerAction action : offer->actions()) {
        auto* button = new QPushButton(bannerButtonTitle(action, offer->stage, language), content);
        button->setObjectName(QLatin1String(objectNameOf(action)));
        // Some room around the longer titles, which the style would otherwise fit tight.
        button->setMinimumWidth(button->sizeHint().width() + 16);
        button->setToolTip(bannerButtonShortcutText(action));
        button->setAccessibleDescription(bannerButtonHint(action, *offer, language));
        // The button is the shortcut's parent, so the shortcut goes away with the row and doesn't
        // pile up over rebuilds.
        auto* shortcut = new QShortcut(
            QKeySequence(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | shortcutKey(action)), button);
        // Works while the focus is anywhere in the bar's window, not just on the button.
        shortcut->setContext(Qt::WindowShortcut);
        // Going through click() gives the keyboard the same path as the mouse, and a disabled
        // button stays inert.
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
    // A row 26 pixels high still gets a bar of 30, while one of 38 gets 38. The height is fixed
    // again at each offer because fonts and titles decide it.
    setFixedHeight(std::max(minimumBarHeight, content->sizeHint().height()));
    // Comes last, when the bar is visible and its description and contents are in place.
    if (announces)
        announce(*this, wasShowing);
}

QAccessibleInterface* UpdateBannerView::makeAccessibleInterface()
{
    // A notification is spoken as it shows; a banner that doesn't announce its offers is a plain
    // group of the bar's elements.
    const bool announces = banner_ && banner_->usesDockBadge();
    return new NotificationAccessible(*this, false, announces ? QAccessible::Notification : QAccessible::Grouping);
}

// Changes nothing in the view itself; the bar follows when the banner reports a changed offer.
void UpdateBannerView::choose(UpdateBannerChoice choice)
{
    if (banner_)
        banner_->finish(choice);
}

void UpdateBannerView::showWhatsNew()
{
    if (!banner_ || !banner_->offer())
        return;
    // A copy, so that what follows doesn't depend on the banner keeping its offer.
    const UpdateBanner::Offer offer = *banner_->offer();
    // With no text to show, a popover would be empty, so the link is opened instead.
    if (offer.notes.isEmpty() && offer.notesURL) {
        openURL_(*offer.notesURL);
        return;
    }
    if (popover_)
        popover_->close();
    auto* popover = new WhatsNewPopover(
        offer, banner_->language(), openURL_, [this] { choose(UpdateBannerChoice::install); }, this);
    // Four pixels under the What's New button, or at the bar's lower left corner when there is no
    // such button.
    QPoint below
        = whatsNew_ ? whatsNew_->mapToGlobal(QPoint(0, whatsNew_->height() + 4)) : mapToGlobal(QPoint(0, height()));
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // Keeps the popover within the screen's width: on an area from 0 to 1919, a popover 380
        // wide starts at 1539 at the latest. The inner max covers an area narrower than the
        // popover, as std::clamp needs an upper bound that isn't below the lower one.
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
    // Sets the bar off from the window in both colour schemes: a light window colour is darkened
    // slightly, a dark one is lightened.
    painter.fillRect(rect(), bar.lightness() > 128 ? bar.darker(106) : bar.lighter(125));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(rect().bottomLeft(), rect().bottomRight());
}

BannerMessage::BannerMessage(const UpdateBanner::Offer& offer, const QString& language, QWidget* parent)
    : QWidget(parent)
    , symbol_(QIcon::fromTheme(QStringLiteral("software-update-available")))
    , available_(bannerText("%@ %@ is available", { offer.appName, offer.version }, language))
    , youHave_(bannerText("You have version %@.", { offer.currentVersion }, language))
    , versionOnly_(bannerText("Version %@", { offer.version }, language))
{
    // Themes without the update symbol give a null icon, so the style's arrow takes its place.
    if (symbol_.isNull())
        symbol_ = style()->standardIcon(QStyle::SP_ArrowDown);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Holds both sentences whatever the width, so a screen reader gets the full message even when
    // a shorter form is painted.
    setAccessibleName(available_ + QStringLiteral(". ") + youHave_);
}

QFont BannerMessage::primaryFont() const
{
    QFont medium = font();
    medium.setWeight(QFont::Medium);
    return medium;
}

int BannerMessage::textStart() const
{
    return symbolSize + rowSpacing;
}

// Measures with the fonts paintEvent() uses. For sentences of 150 and 120 pixels the full width is
// 150 + 4 + 120 = 274. A widget 290 wide has 290 - 24 = 266 left for text, so the first sentence
// stands alone.
int BannerMessage::form() const
{
    const int shortWidth = QFontMetrics(primaryFont()).horizontalAdvance(available_);
    const int fullWidth = shortWidth + messageSpacing + fontMetrics().horizontalAdvance(youHave_);
    return bannerMessageForm(width() - textStart(), fullWidth, shortWidth);
}

QString BannerMessage::shownText() const
{
    switch (form()) {
    case 0:
        return available_ + QChar(u' ') + youHave_;
    case 1:
        return available_;
    default:
        // The one form that may still be too wide, so it is cut with an ellipsis at the end.
        return QFontMetrics(primaryFont()).elidedText(versionOnly_, Qt::ElideRight, width() - textStart());
    }
}

// The width at which both sentences just fit, computed as in form(); the two must change together,
// or the preferred size would show a shortened message.
QSize BannerMessage::sizeHint() const
{
    const int shortWidth = QFontMetrics(primaryFont()).horizontalAdvance(available_);
    return { textStart() + shortWidth + messageSpacing + fontMetrics().horizontalAdvance(youHave_),
        std::max({ symbolSize, QFontMetrics(primaryFont()).height(), fontMetrics().height() }) };
}

QSize BannerMessage::minimumSizeHint() const
{
    // Room for the symbol and its gap alone, so that in a narrow window the message gives way
    // before the buttons do.
    return { textStart(), sizeHint().height() };
}

void BannerMessage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    symbol_.paint(
        &painter, QRect(0, (height() - symbolSize) / 2, symbolSize, symbolSize), Qt::AlignCenter, QIcon::Normal);
    const int chosen = form();
    // In the full form the sentences are painted separately, as they differ in font and colour;
    // shownText() would return them joined.
    const QString primary = chosen == 0 ? available_ : shownText();
    painter.setFont(primaryFont());
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect line = rect().adjusted(textStart(), 0, 0, 0);
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, primary);
    if (chosen != 0)
        return;
    // The second sentence starts where the first ends in its medium font, plus the gap that form()
    // counted.
    const int offset = QFontMetrics(primaryFont()).horizontalAdvance(available_) + messageSpacing;
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(line.adjusted(offset, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, youHave_);
}

WhatsNewPopover::WhatsNewPopover(const UpdateBanner::Offer& offer, const QString& language,
    UpdateBannerView::OpenURL openURL, std::function<void()> install, QWidget* parent)
    : QDialog(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("WhatsNew"));
    // A closed popover deletes itself; showWhatsNew() builds a new one each time.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(380);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    auto* headline = plainLabel(bannerText("What’s New in %@ %@", { offer.appName, offer.version }, language), this);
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
    // The fixed width less the left and right margins of 14, which gives 352. The three numbers
    // have to be changed together.
    const int textWidth = 380 - 28;
    // Short notes get a popover that fits them and long ones scroll: text 200 pixels high gives
    // 202, text of 500 gives 320.
    scroll->setFixedHeight(std::min(320, notes->heightForWidth(textWidth) + 2));
    column->addWidget(scroll);

    auto* buttons = new QHBoxLayout;
    if (offer.notesURL) {
        auto* open = new QPushButton(bannerText("Open Release Notes", {}, language), this);
        open->setObjectName(QStringLiteral("openReleaseNotes"));
        // Push buttons in a dialog are auto-default, and one with the focus would take Enter from
        // Install.
        open->setAutoDefault(false);
        makeLinkStyle(open);
        // The link and the callback are copied into the handler, because the offer is just a
        // reference that may be gone by the time of the click.
        connect(open, &QPushButton::clicked, this, [openURL, link = *offer.notesURL] { openURL(link); });
        buttons->addWidget(open);
    }
    buttons->addStretch(1);
    auto* closeButton = new QPushButton(bannerText("Close", {}, language), this);
    closeButton->setObjectName(QStringLiteral("close"));
    closeButton->setAutoDefault(false);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(closeButton);
    auto* installButton = new QPushButton(bannerButtonTitle(UpdateBannerAction::install, offer.stage, language), this);
    installButton->setObjectName(QStringLiteral("install"));
    makeProminent(installButton);
    connect(installButton, &QPushButton::clicked, this, [this, install = std::move(install)] {
        // Closed first, so the popover is off the screen when the choice reaches the banner. Qt
        // defers the deletion that follows a close, so the button and this handler's captured
        // callback still exist for the next call.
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
    // A one-pixel outline extends one pixel past the rectangle's right and bottom, so without the
    // reduction those two sides would fall outside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace vellumbry::app
