/*
 * Builds the tray panel: a heading, the recently sent requests and a fixed set of action rows.
 * Each refresh rebuilds the recent rows from the model and ends in updateActionRows, which sets
 * the state of the fixed rows. Showing the panel refreshes it at once, while signals from the
 * model go through refreshSoon, which gathers them into one later refresh. What concerns the main
 * window, the settings or quitting goes out through the callbacks in `actions_`, which may be
 * empty.
 */
#include "MenuBarPanel.h"

#include "MenuBarSettings.h"
#include "MenuRow.h"
#include "RecentRow.h"

#include "widgets/FrameParts.h"
#include "widgets/TextFormats.h"
#include "widgets/ThemeColor.h"

#include "pipeline/HistoryEntry.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace vellumbry::app {

MenuBarPanel::MenuBarPanel(AppModel& model, Actions actions, QWidget* parent)
    : QFrame(parent)
    , model_(model)
    , actions_(std::move(actions))
{
    setObjectName(QStringLiteral("trayPanel"));
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(panelWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(2);
    // Ties the panel's size to its layout, so it grows and shrinks as recent rows come and go.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto* heading = new QVBoxLayout;
    heading->setContentsMargins(8, 4, 8, 2);
    heading->setSpacing(2);
    auto* name = new QLabel(QStringLiteral("Vellumbry"), this);
    name->setObjectName(QStringLiteral("heading"));
    QFont headline = name->font();
    headline.setBold(true);
    name->setFont(headline);
    heading->addWidget(name);
    subtitle_ = new QLabel(this);
    subtitle_->setObjectName(QStringLiteral("subtitle"));
    QFont caption = subtitle_->font();
    caption.setPointSizeF(caption.pointSizeF() - 1.5);
    subtitle_->setFont(caption);
    subtitle_->setStyleSheet(QStringLiteral("color: %1;").arg(secondaryTextColor(palette()).name()));
    heading->addWidget(subtitle_);
    column->addLayout(heading);

    // A layout of its own holds the place between the heading and the actions, so refresh can swap
    // the recent rows without disturbing the rest.
    recentList_ = new QVBoxLayout;
    recentList_->setSpacing(2);
    column->addLayout(recentList_);

    const auto spaced = [&](QWidget* line) {
        column->addSpacing(4);
        column->addWidget(line);
        column->addSpacing(4);
    };
    spaced(divider(this));
    addRow(QStringLiteral("copy"), QStringLiteral("Copy Last Response"), "doc.on.doc", [this] { copyLastResponse(); });
    addRow(QStringLiteral("paste"), QStringLiteral("Paste cURL as New Request\u2026"), "terminal", [this] {
        pasteCurl();
    })->setDetail(QStringLiteral("From a command you copied."));
    addRow(QStringLiteral("new"), QStringLiteral("New Request"), "plus", [this] { newRequest(); });
    spaced(divider(this));
    addRow(QStringLiteral("open"), QStringLiteral("Open Vellumbry"), "macwindow", [this] { openMainWindow(); });
    addRow(QStringLiteral("settings"), QStringLiteral("Settings\u2026"), "gearshape", [this] {
        if (actions_.showSettings)
            actions_.showSettings();
    })->setShortcut(QStringLiteral("Ctrl+,"));
    addRow(QStringLiteral("quit"), QStringLiteral("Quit Vellumbry"), "power", [this] { quit(); });

    connect(&model_, &AppModel::historyChanged, this, &MenuBarPanel::refreshSoon);
    connect(&model_, &AppModel::workspacesChanged, this, &MenuBarPanel::refreshSoon);
    // Comes last because it ends in updateActionRows, which needs the "copy", "paste" and "new"
    // rows to exist.
    refresh();
}

MenuRow* MenuBarPanel::addRow(
    const QString& name, const QString& title, std::string_view icon, std::function<void()> action)
{
    auto* row = new MenuRow(title, icon, this);
    // The object name is the key by which row() finds this row again, so it must be unique among
    // the panel's rows.
    row->setObjectName(name);
    connect(row, &QAbstractButton::clicked, this, std::move(action));
    layout()->addWidget(row);
    return row;
}

MenuRow* MenuBarPanel::row(const QString& name) const
{
    // Looks at direct children only, so a widget nested inside a row cannot be taken for one. An
    // unknown name gives null.
    return findChild<MenuRow*>(name, Qt::FindDirectChildrenOnly);
}

std::vector<RecentRow*> MenuBarPanel::recentRows() const
{
    std::vector<RecentRow*> rows;
    for (const auto& row : recent_) {
        if (row)
            rows.push_back(row);
    }
    return rows;
}

void MenuBarPanel::showEvent(QShowEvent* event)
{
    // No signal for changed settings is connected here, so opening the panel is also what picks up
    // a shortcut that was switched on or off.
    refresh();
    QFrame::showEvent(event);
}

void MenuBarPanel::keyPressEvent(QKeyEvent* event)
{
    // Escape closes the panel as it closes a menu.
    if (event->key() == Qt::Key_Escape && isWindow()) {
        // Applies only while the panel is a window of its own; placed inside another widget, it
        // leaves Escape to the base class.
        hide();
        return;
    }
    QFrame::keyPressEvent(event);
}

void MenuBarPanel::refreshSoon()
{
    // Several signals in one turn of the event loop lead to a single rebuild.
    if (refreshQueued_)
        return;
    refreshQueued_ = true;
    // After the change is complete, and never under a row that is still handling its click.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so that a change signalled during it can queue another.
        refreshQueued_ = false;
        refresh();
    });
}

// Can run any number of times: the unique connection keeps a workspace that is already followed
// from being connected twice.
void MenuBarPanel::refresh()
{
    // Old rows leave the view and the layout now but are destroyed only back in the event loop, so
    // a row whose handler is still on the call stack stays valid.
    for (const auto& row : recent_) {
        if (row) {
            row->hide();
            recentList_->removeWidget(row);
            row->deleteLater();
        }
    }
    // Must be empty before the new rows are made, as the loop below knows the first row by it.
    recent_.clear();
    // The collections' edits (a renamed request, a changed method) show at once.
    for (const auto& workspace : model_.workspaces())
        connect(workspace.get(), &Workspace::collectionChanged, this, &MenuBarPanel::refreshSoon, Qt::UniqueConnection);

    const auto sends = model_.recentSends(rowLimit);
    const bool shortcutOn = menuBarShortcutEnabled(model_.settings());
    for (const AppModel::RecentSend& send : sends) {
        RunState& state = model_.runState(send.request.id, *send.workspace);
        // Only the first row shows the key, since the key sends the newest request and that one
        // heads the list. With the shortcut off, no row shows it.
        const QString shortcut = recent_.empty() && shortcutOn ? hotKeyText() : QString();
        auto* row = new RecentRow(send, state, shortcut, this);
        // `sends` ends with this function, so the handler keeps its own copy of the entry.
        connect(row, &QAbstractButton::clicked, this, [this, send] { sendAgain(send); });
        recentList_->addWidget(row);
        recent_.emplace_back(row);
    }
    subtitle_->setText(
        sends.empty() ? QStringLiteral("Requests you send show here, to send again.") : QStringLiteral("Send again"));
    updateActionRows();
}

void MenuBarPanel::updateActionRows()
{
    const HistoryEntry* last = HistoryEntry::lastTextResponse(model_.history().entries);
    MenuRow* copy = row(QStringLiteral("copy"));
    copy->setEnabled(last != nullptr);
    if (copied_)
        copy->setDetail(copied_);
    else if (last)
        copy->setDetail(lastResponseSummary(*last));
    else
        copy->setDetail(std::nullopt);
    // With no workspace open, a new or pasted request would have no collection to go into.
    const bool anyOpen = !model_.workspaces().empty();
    row(QStringLiteral("paste"))->setEnabled(anyOpen);
    row(QStringLiteral("new"))->setEnabled(anyOpen);
}

// A request named Login gives “Login” first, then its status text and its size, parted by middle
// dots.
QString MenuBarPanel::lastResponseSummary(const HistoryEntry& entry)
{
    return QStringLiteral("\u201C") + QString::fromStdString(entry.request.name) + QStringLiteral("\u201D \u00B7 ")
        + QString::fromStdString(entry.statusText()) + QStringLiteral(" \u00B7 ") + byteCountText(entry.size);
}

void MenuBarPanel::sendAgain(const AppModel::RecentSend& send)
{
    // Sent first, because it is the send that can leave scripts pending. When none are, the panel
    // stays as it is and no window is opened.
    model_.send(send.request.id, *send.workspace);
    // The collection's scripts wait for the user's trust: the question is asked in the main window.
    if (model_.pendingScripts())
        openMainWindow();
}

void MenuBarPanel::copyLastResponse()
{
    // Looked up again at the click instead of being kept from the last update, as the history's
    // entries may have changed since then.
    const HistoryEntry* last = HistoryEntry::lastTextResponse(model_.history().entries);
    if (!last)
        return;
    const auto text = last->responseText();
    // Without text the clipboard keeps what it had, and no note is shown.
    if (!text)
        return;
    QApplication::clipboard()->setText(QString::fromStdString(*text));
    // Set before updateActionRows, which shows this note in preference to the summary of the
    // response.
    copied_ = QString::fromLatin1(copiedNote);
    updateActionRows();
}

void MenuBarPanel::pasteCurl()
{
    // The window comes forward first, so the sheet has somewhere to appear. The callback that
    // MenuBarExtra supplies also hides this panel.
    openMainWindow();
    model_.setSheet(Sheet { Sheet::Curl {} });
}

void MenuBarPanel::newRequest()
{
    openMainWindow();
    // Names no workspace or folder, unlike the sidebar's command, and so leaves the place to the
    // model.
    model_.newRequest(RequestKind::http);
}

void MenuBarPanel::openMainWindow()
{
    // Calling an empty std::function throws, so a panel made without this callback does nothing
    // here.
    if (actions_.openMainWindow)
        actions_.openMainWindow();
}

void MenuBarPanel::quit()
{
    if (actions_.quit)
        actions_.quit();
}

} // namespace vellumbry::app
