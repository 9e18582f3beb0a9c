/*
 * Builds the start page as one centred column: icon, name, a short text, the buttons and a closing
 * hint. The constructor makes the widgets once, and each button calls straight into the AppModel,
 * so the page keeps no state about collections. Only the icon changes later: showEvent puts an
 * event filter on the surrounding window, and eventFilter has showAppIcon draw again when that
 * window hears of a new icon. The model is held by reference and must outlive the page.
 */
#include "WelcomeView.h"

#include "SheetStyle.h"

#include "AppModel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellumbry::app {

namespace {

constexpr int iconSize = 110;

QLabel* centredText(const QString& text, TextStyle style, QWidget* parent)
{
    QLabel* label = secondaryLabel(text, style, parent);
    label->setAlignment(Qt::AlignHCenter);
    // A centred item gets its own width and the height for it, so both are fixed by the text.
    label->setFixedWidth(WelcomeView::textWidth);
    // The height is asked for at the width just fixed, so text and font have to be in the label by
    // now; changing either later would leave the old minimum in place.
    label->setMinimumHeight(label->heightForWidth(WelcomeView::textWidth));
    return label;
}

} // namespace

WelcomeView::WelcomeView(AppModel& model, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("welcome"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(18);
    // This stretch and the equal one at the end share the spare height, which keeps the column in
    // the middle: 200 spare pixels become 100 above and 100 below.
    layout->addStretch(1);

    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("icon"));
    // Writes into icon_, so the label has to exist first.
    showAppIcon();
    icon_->setFixedSize(iconSize, iconSize);
    icon_->setAccessibleName(QString());
    layout->addWidget(icon_, 0, Qt::AlignHCenter);

    QLabel* title = styledLabel(QStringLiteral("Vellumbry"), TextStyle::largeTitle, this);
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addWidget(centredText(QStringLiteral("A native API client whose collections are plain files in a folder "
                                                 "you choose, in the OpenCollection YAML that Bruno uses. Put them "
                                                 "in Git."),
                          TextStyle::body, this),
        0, Qt::AlignHCenter);

    auto* actions = new QVBoxLayout;
    actions->setSpacing(10);
    // Makes, names and connects a button but leaves placing it to the caller, since some go into
    // the column and others into the row of imports. With `this` as context, the connection ends
    // with the page.
    const auto add = [this](const QString& title, const QString& name, auto action) {
        auto* button = new QPushButton(title, this);
        button->setObjectName(name);
        connect(button, &QPushButton::clicked, this, action);
        return button;
    };
    QPushButton* open = add(QStringLiteral("Open a Collection Folder\u2026"), QStringLiteral("open"),
        [&model] { model.chooseCollectionFolder(); });
    // The one prominent action: filled with the accent colour, a size larger.
    QPalette filled = open->palette();
    // Both colours are taken from the button's own palette as it is when the page is built.
    filled.setColor(QPalette::Button, filled.color(QPalette::Highlight));
    filled.setColor(QPalette::ButtonText, filled.color(QPalette::HighlightedText));
    open->setPalette(filled);
    open->setFont(textFont(TextStyle::title3));
    // Read after the larger font is set, so the hint already allows for it: a hint of 34 gives a
    // minimum of 42.
    open->setMinimumHeight(open->sizeHint().height() + 8);
    actions->addWidget(open, 0, Qt::AlignHCenter);
    actions->addWidget(add(QStringLiteral("New Collection\u2026"), QStringLiteral("newCollection"),
                           [&model] { model.newCollection(); }),
        0, Qt::AlignHCenter);
    QPushButton* sample = add(QStringLiteral("Try the Sample Collection"), QStringLiteral("sample"),
        [&model] { model.openSampleCollection(); });
    sample->setToolTip(QStringLiteral("Ready-to-send requests to free public test APIs. No folder to choose."));
    actions->addWidget(sample, 0, Qt::AlignHCenter);

    auto* imports = new QHBoxLayout;
    imports->addStretch(1);
    imports->addWidget(add(QStringLiteral("Import Postman\u2026"), QStringLiteral("importPostman"),
        [&model] { model.chooseImportFile(ImportKind::postmanCollection); }));
    imports->addWidget(add(QStringLiteral("Import Insomnia\u2026"), QStringLiteral("importInsomnia"),
        [&model] { model.chooseImportFile(ImportKind::insomnia); }));
    imports->addWidget(add(QStringLiteral("Import OpenAPI\u2026"), QStringLiteral("importOpenAPI"),
        [&model] { model.chooseImportFile(ImportKind::openAPI); }));
    imports->addWidget(add(QStringLiteral("Paste cURL\u2026"), QStringLiteral("pasteCurl"),
        [&model] { model.setSheet(Sheet { Sheet::Curl {} }); }));
    imports->addStretch(1);
    actions->addLayout(imports);
    layout->addLayout(actions);

    layout->addWidget(centredText(QStringLiteral("Moving from Paw? In Paw, choose File > Export > All Requests > "
                                                 "OpenAPI 3.0 Generator, then Import OpenAPI here."),
                          TextStyle::callout, this),
        0, Qt::AlignHCenter);
    layout->addStretch(1);
}

void WelcomeView::showAppIcon()
{
    // A null window icon means that none was set, so the icon theme is asked instead. The label's
    // size is fixed, so the column stays put whichever icon is found.
    QIcon appIcon = QApplication::windowIcon();
    if (appIcon.isNull())
        appIcon = QIcon::fromTheme(QStringLiteral("vellumbry"));
    icon_->setPixmap(appIcon.pixmap(iconSize, iconSize));
}

void WelcomeView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The window is looked up on showing, because in the constructor the page may not be inside
    // its final window yet. If the page has moved to another window, the filter moves with it;
    // showing it again in the same one changes nothing. A window destroyed meanwhile has turned
    // the QPointer null, so it is not touched.
    if (window() != watchedWindow_) {
        if (watchedWindow_)
            watchedWindow_->removeEventFilter(this);
        watchedWindow_ = window();
        watchedWindow_->installEventFilter(this);
    }
}

bool WelcomeView::eventFilter(QObject* watched, QEvent* event)
{
    // Qt tells windows, not the widgets inside them, that the app's icon changed.
    if (watched == watchedWindow_ && event->type() == QEvent::ApplicationWindowIconChange)
        showAppIcon();
    // The event is passed on in either case: the filter only listens, and the window still handles
    // it.
    return QWidget::eventFilter(watched, event);
}

} // namespace vellumbry::app
