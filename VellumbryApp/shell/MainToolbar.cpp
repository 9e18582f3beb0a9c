/*
 * Builds the toolbar's three menu buttons and keeps the environment one in step with the model's
 * current workspace. The New and Import menus are filled once, in the constructor, and their items
 * call straight into the model. The environment menu is refilled as things change: follow() runs
 * on workspacesChanged and selectionChanged, moves its connections to the current workspace and
 * ends in showEnvironment(), which updates the button and its menu. Picking an environment only
 * tells the model; the button catches up when the workspace signals the change.
 */
#include "MainToolbar.h"

#include "EnvironmentMenuModel.h"
#include "ShellTexts.h"

#include "AppModel.h"
#include "widgets/Colors.h"
#include "widgets/Icons.h"

#include <QActionGroup>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSizePolicy>
#include <QToolButton>

namespace vellumbry::app {

namespace {

// Makes a button whose whole face opens its menu, since InstantPopup leaves no separate click
// action. The caller still has to set the menu.
QToolButton* menuButton(const QString& title, std::string_view symbol, const QString& help, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    // First: the button is described to assistive technology as what it is when first changed.
    button->setPopupMode(QToolButton::InstantPopup);
    button->setText(title);
    button->setIcon(symbolIcon(symbol));
    button->setToolTip(help);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return button;
}

// Draws an 8 by 8 dot sharply for the screen's scale: at 1.5 the pixmap has 12 by 12 device
// pixels, and because its device pixel ratio is set, the ellipse is still drawn in 8 by 8 logical
// units.
QIcon dot(const QColor& color, qreal scale)
{
    QPixmap pixmap(QSize(8, 8) * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, 0, 8, 8));
    return QIcon(pixmap);
}

} // namespace

MainToolbar::MainToolbar(AppModel& model, QWidget* parent)
    : QToolBar(QStringLiteral("Toolbar"), parent)
    , model_(model)
    , new_(menuButton(QStringLiteral("New"), "plus", QStringLiteral("New request or folder"), this))
    , environment_(new QToolButton(this))
    , import_(menuButton(QStringLiteral("Import"), "square.and.arrow.down",
          QStringLiteral("Import from Postman, Insomnia, OpenAPI (and Paw), or cURL"), this))
{
    setObjectName(QStringLiteral("mainToolbar"));
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setContextMenuPolicy(Qt::PreventContextMenu);

    new_->setMenu(makeNewMenu());
    addWidget(new_);

    auto* spacer = new QWidget(this);
    // The spacer takes all spare width, which pushes the environment and Import buttons to the
    // right end.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(spacer);

    environment_->setObjectName(QStringLiteral("environmentMenu"));
    environment_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The same size as the icon dot() draws, so the dot is not scaled.
    environment_->setIconSize(QSize(8, 8));
    environment_->setPopupMode(QToolButton::InstantPopup);
    environment_->setToolTip(QStringLiteral("The environment whose {{variables}} requests use"));
    // Left empty here; fillEnvironmentMenu() clears and refills this same menu each time.
    environment_->setMenu(new QMenu(environment_));
    // In a toolbar a widget is shown and hidden through the action addWidget() returns, not by the
    // widget itself, so the action is kept for showEnvironment().
    environmentItem_ = addWidget(environment_);

    import_->setMenu(makeImportMenu());
    addWidget(import_);

    // As tall with the environment menu as without: nothing below moves when a collection opens.
    setMinimumHeight(sizeHint().height());
    connect(&model_, &AppModel::workspacesChanged, this, &MainToolbar::follow);
    connect(&model_, &AppModel::selectionChanged, this, &MainToolbar::follow);
    // Comes last because it may hide the environment button: the minimum height above was measured
    // while the button was still in the toolbar.
    follow();
}

QMenu* MainToolbar::makeNewMenu()
{
    auto* menu = new QMenu(new_);
    const auto add = [&](const QString& title, RequestKind kind) {
        // The inner lambda copies the kind, as it runs long after this helper has gone.
        menu->addAction(title, this, [this, kind] { model_.newRequest(kind); });
    };
    add(QStringLiteral("HTTP Request"), RequestKind::http);
    add(QStringLiteral("GraphQL Query"), RequestKind::graphql);
    add(QStringLiteral("WebSocket"), RequestKind::websocket);
    add(QStringLiteral("MCP Server"), RequestKind::mcp);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Folder"), this, [this] { model_.newFolder(); });
    menu->addAction(QStringLiteral("Paste cURL\u2026"), this, [this] { model_.setSheet(Sheet { Sheet::Curl {} }); });
    return menu;
}

QMenu* MainToolbar::makeImportMenu()
{
    auto* menu = new QMenu(import_);
    const auto add = [&](const QString& title, ImportKind kind) {
        menu->addAction(title, this, [this, kind] { model_.chooseImportFile(kind); });
    };
    add(QStringLiteral("Postman Collection\u2026"), ImportKind::postmanCollection);
    add(QStringLiteral("Postman Environment\u2026"), ImportKind::postmanEnvironment);
    add(QStringLiteral("Insomnia Collection\u2026"), ImportKind::insomnia);
    add(QStringLiteral("OpenAPI or Swagger\u2026"), ImportKind::openAPI);
    add(QStringLiteral("OpenCollection File\u2026"), ImportKind::singleFile);
    menu->addAction(QStringLiteral("cURL\u2026"), this, [this] { model_.setSheet(Sheet { Sheet::Curl {} }); });
    return menu;
}

// Runs for changes that may or may not replace the current workspace. Connections are moved only
// when it did, so repeated calls never stack up duplicates, but the button is refreshed either
// way.
void MainToolbar::follow()
{
    new_->setEnabled(!model_.workspaces().empty());
    Workspace* current = model_.currentWorkspace();
    // The watched pointer is a QPointer: it reads as null once the workspace is destroyed, so a
    // dead one is never compared or used.
    if (current != watched_) {
        for (const auto& connection : watching_)
            disconnect(connection);
        watching_.clear();
        watched_ = current;
        if (current) {
            watching_ << connect(current, &Workspace::environmentIDChanged, this, &MainToolbar::showEnvironment)
                      << connect(current, &Workspace::collectionChanged, this, &MainToolbar::showEnvironment);
        }
    }
    showEnvironment();
}

// Without a current workspace the button is hidden and its old text and menu are left as they are;
// nothing below may run then, as it dereferences the workspace.
void MainToolbar::showEnvironment()
{
    environmentItem_->setVisible(watched_ != nullptr);
    if (!watched_)
        return;
    const EnvironmentMenuModel menu = environmentMenuModel(*watched_);
    environment_->setText(literalTitle(qt(menu.label)));
    environment_->setAccessibleName(QString::fromStdString(menu.accessibleName));
    // The dot takes the environment's own colour if its hex text parses, else the highlight colour
    // when the model asks for the accent, else the muted placeholder colour.
    QColor color = palette().color(QPalette::PlaceholderText);
    if (const auto own = colorFromHex(menu.color))
        color = *own;
    else if (menu.fallbackDot == EnvironmentMenuModel::Dot::accent)
        color = palette().color(QPalette::Highlight);
    environment_->setIcon(dot(color, devicePixelRatioF()));
    fillEnvironmentMenu();
}

// Needs a watched workspace. Clearing the menu also deletes the actions it owns, so no pointer to
// an item may be kept between calls.
void MainToolbar::fillEnvironmentMenu()
{
    QMenu* menu = environment_->menu();
    menu->clear();
    const EnvironmentMenuModel model = environmentMenuModel(*watched_);
    // The items hold the workspace they were made for, not whichever is current when clicked, and
    // do nothing if it has been closed since.
    QPointer<Workspace> workspace = watched_;
    const auto addChoice = [&](const EnvironmentMenuModel::Choice& choice) {
        QAction* action = menu->addAction(literalTitle(qt(choice.title)), this, [this, workspace, id = choice.id] {
            if (workspace)
                model_.selectEnvironment(id, *workspace);
        });
        action->setCheckable(true);
        action->setChecked(choice.checked);
    };
    // The first choice stands apart above a separator, which is added only when others follow. The
    // list must therefore hold at least one choice.
    addChoice(model.choices.front());
    if (model.choices.size() > 1)
        menu->addSeparator();
    for (std::size_t index = 1; index < model.choices.size(); ++index)
        addChoice(model.choices[index]);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Edit Environments\u2026"), this, [this, workspace] {
        if (workspace)
            model_.setSheet(Sheet { Sheet::Environments { workspace->id() } });
    });
}

} // namespace vellumbry::app
