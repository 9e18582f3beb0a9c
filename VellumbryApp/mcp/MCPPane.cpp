/*
 * Shows an MCP session as widgets and turns clicks into session operations or edits of the
 * request. The session's changed signal drives the display: refresh updates the status row, tab
 * titles and error, then showPane and rebuildList replace the view below only where it differs,
 * while tellOutcome compares snapshots to decide what to announce. MCPPromptsList hears the same
 * signal by itself and keeps typed arguments outside its fields, so a rebuild can fill them in
 * again. Once the session is destroyed, sessionGone_ keeps refresh, tellOutcome and read away from
 * the dangling reference.
 */
#include "mcp/MCPPane.h"

#include "AppModel.h"
#include "mcp/MCPExchangeView.h"
#include "mcp/MCPPaneText.h"
#include "mcp/MCPRequestLink.h"
#include "mcp/MCPResultText.h"
#include "mcp/MCPResultView.h"
#include "widgets/Colors.h"
#include "widgets/EmptyStatePanel.h"
#include "widgets/FocusLending.h"
#include "widgets/FrameParts.h"
#include "widgets/PlainText.h"
#include "widgets/ReadableArea.h"
#include "widgets/ThemeTint.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vellumbry::app {

namespace {

QLabel* captionLabel(const std::string& text, QWidget* parent, bool monospaced = false)
{
    QLabel* label = plainLabel(qString(text), parent);
    QFont font = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : label->font();
    // The fixed font carries a size of its own, so it is scaled from the application's size
    // instead: with a 10 point application font the caption gets 8.5 points.
    font.setPointSizeF((monospaced ? QApplication::font().pointSizeF() : font.pointSizeF()) * 0.85);
    label->setFont(font);
    tintText(label, ThemeColor::secondaryText());
    return label;
}

QLabel* mediumLabel(const std::string& text, QWidget* parent)
{
    QLabel* label = plainLabel(qString(text), parent);
    QFont font = label->font();
    font.setWeight(QFont::Medium);
    label->setFont(font);
    return label;
}

EmptyStatePanel* emptyState(const MCPEmptyState& state, QWidget* parent)
{
    return new EmptyStatePanel(qString(state.title), state.symbol, qString(state.description), parent);
}

// A scrolling column of rows.
QScrollArea* scrollingColumn(const QString& name, QWidget* parent, QVBoxLayout** column)
{
    auto* scroll = new ReadableArea(name, parent);
    // The inner widget takes the viewport's width, which lets wrapped descriptions break into
    // lines there instead of widening the column.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(scroll);
    *column = new QVBoxLayout(inner);
    (*column)->setContentsMargins(12, 8, 12, 8);
    (*column)->setSpacing(10);
    // The column layout is installed before this call, since Qt leaves a scrolled widget hidden
    // whose layout comes only afterwards; rows may still be added to it later.
    scroll->setWidget(inner);
    return scroll;
}

} // namespace

// --- Prompts

MCPPromptsList::MCPPromptsList(MCPSession& session, QWidget* parent)
    : QWidget(parent)
    , session_(session)
{
    setObjectName(QStringLiteral("mcpPrompts"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    connect(&session_, &MCPSession::changed, this, &MCPPromptsList::rebuild);
    rebuild();
}

std::string MCPPromptsList::argumentText(const std::string& prompt, const std::string& argument) const
{
    const auto found = values_.find(prompt);
    if (found == values_.end())
        return "";
    const auto value = found->second.find(argument);
    return value == found->second.end() ? "" : value->second;
}

void MCPPromptsList::setArgumentText(const std::string& prompt, const std::string& argument, std::string text)
{
    values_[prompt][argument] = std::move(text);
}

void MCPPromptsList::get(const MCPPrompt& prompt)
{
    const auto found = values_.find(prompt.name);
    // Without an edited field there is no entry, and the prompt is asked for with no arguments. A
    // field typed into and then cleared still has its entry and passes empty text.
    session_.run(prompt.name,
        MCPSession::getPromptOperation(
            prompt.name, found == values_.end() ? std::map<std::string, std::string>() : found->second));
}

void MCPPromptsList::rebuild()
{
    // Runs before the early return: the session can turn busy or idle while the prompts stay the
    // same, and the buttons must follow then too. A plain setEnabled would let Qt move the focus
    // off a button being disabled.
    for (QWidget* button : getButtons_)
        setEnabledKeepingFocus(*button, !session_.busy());
    const bool connected = session_.status() == MCPSession::Status::connected;
    // An unchanged list is left standing, so focus, cursor and scroll position survive. The count
    // covers the first call, where an unconnected session without prompts equals the initial
    // shown_ and shownConnected_ although nothing is built yet.
    if (shown_ == session_.prompts() && shownConnected_ == connected && column_->count() > 0)
        return;
    shown_ = session_.prompts();
    shownConnected_ = connected;
    // The buttons are about to be deleted with the view, so their pointers go first.
    getButtons_.clear();
    while (QLayoutItem* item = column_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (shown_.empty()) {
        column_->addWidget(emptyState(MCPPaneText::noPrompts(connected), this));
        return;
    }
    QVBoxLayout* rows = nullptr;
    column_->addWidget(scrollingColumn(QStringLiteral("Prompts"), this, &rows));
    // The layout's parent widget is the scrolled one; with it as parent, the rows are deleted
    // together with the view.
    QWidget* inner = rows->parentWidget();
    for (const MCPPrompt& prompt : shown_) {
        auto* line = new QHBoxLayout;
        line->addWidget(mediumLabel(prompt.title.value_or(prompt.name), inner), 1);
        auto* get = new QPushButton(QStringLiteral("Get"), inner);
        get->setObjectName(QStringLiteral("get:") + qString(prompt.name));
        // Told apart by the prompt: a row of "Get" buttons reads alike.
        get->setAccessibleName(QStringLiteral("Get ") + qString(prompt.title.value_or(prompt.name)));
        if (prompt.description)
            get->setAccessibleDescription(qString(*prompt.description));
        get->setEnabled(!session_.busy());
        // The lambda holds its own copy of the prompt because rebuild assigns over shown_. Inside
        // it, this->get names the method, as plain get would name the button.
        connect(get, &QPushButton::clicked, this, [this, prompt] { this->get(prompt); });
        getButtons_.push_back(get);
        line->addWidget(get);
        rows->addLayout(line);
        if (prompt.description) {
            QLabel* description = captionLabel(*prompt.description, inner);
            description->setWordWrap(true);
            rows->addWidget(description);
        }
        for (const MCPPrompt::Argument& argument : prompt.arguments) {
            auto* field = new QLineEdit(inner);
            field->setPlaceholderText(qString(MCPPaneText::argumentPlaceholder(argument)));
            field->setAccessibleName(qString(MCPPaneText::argumentName(prompt, argument)));
            // Puts back what was typed before a rebuild. setText does not emit textEdited, so
            // filling the field writes nothing back to values_.
            field->setText(qString(argumentText(prompt.name, argument.name)));
            connect(field, &QLineEdit::textEdited, this,
                [this, name = prompt.name, argument = argument.name](
                    const QString& text) { setArgumentText(name, argument, utf8(text)); });
            rows->addWidget(field);
        }
    }
    rows->addStretch(1);
}

// --- Pane

MCPPane::MCPPane(
    AppModel& model, Workspace& workspace, const std::string& requestID, QWidget* parent, MCPLargeTextMaker largeText)
    : QWidget(parent)
    , link_(new MCPRequestLink(model, workspace, requestID, this))
    , session_(model.mcpSession(requestID, workspace))
    , largeText_(std::move(largeText))
{
    setObjectName(QStringLiteral("mcpPane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* statusRow = new QHBoxLayout;
    statusRow->setContentsMargins(12, 6, 12, 6);
    statusRow->setSpacing(8);
    dot_ = new QLabel(this);
    dot_->setFixedSize(8, 8);
    statusRow->addWidget(dot_);
    status_ = plainLabel(QString(), this);
    status_->setObjectName(QStringLiteral("mcpStatus"));
    statusRow->addWidget(status_);
    statusRow->addStretch(1);
    spinner_ = new QProgressBar(this);
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedSize(48, 10);
    statusRow->addWidget(spinner_);
    refresh_ = new QToolButton(this);
    refresh_->setObjectName(QStringLiteral("refreshLists"));
    refresh_->setAutoRaise(true);
    setSymbol(refresh_, "arrow.clockwise");
    refresh_->setAccessibleName(QStringLiteral("Refresh lists"));
    setPlainToolTip(refresh_, QStringLiteral("List the tools, resources and prompts again"));
    connect(refresh_, &QToolButton::clicked, &session_, &MCPSession::refresh);
    statusRow->addWidget(refresh_);
    column->addLayout(statusRow);

    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QStringLiteral("mcpTabs"));
    tabs_->setAccessibleName(QStringLiteral("Show"));
    tabs_->setExpanding(false);
    tabs_->setDrawBase(false);
    for (const MCPSession::Pane pane : MCPSession::allPanes)
        tabs_->addTab(qString(MCPPaneText::tabTitle(pane, session_)));
    // Connected only after the tabs are added: the first tab added to an empty bar becomes
    // current, and that signal would overwrite the pane the session already holds with the first
    // one.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
        // A bar without a current tab reports -1, which as std::size_t would index far outside
        // allPanes. Tab positions equal positions in allPanes.
        if (index >= 0)
            session_.setPane(MCPSession::allPanes[static_cast<std::size_t>(index)]);
    });
    auto* tabsRow = new QHBoxLayout;
    tabsRow->setContentsMargins(12, 0, 12, 6);
    tabsRow->addWidget(tabs_);
    tabsRow->addStretch(1);
    column->addLayout(tabsRow);

    error_ = plainLabel(QString(), this);
    error_->setObjectName(QStringLiteral("mcpError"));
    error_->setWordWrap(true);
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    error_->setContentsMargins(12, 0, 12, 6);
    tintText(error_, errorColor);
    column->addWidget(error_);
    column->addWidget(divider(this));
    contentLayout_ = new QVBoxLayout;
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(contentLayout_, 1);

    connect(&session_, &MCPSession::changed, this, &MCPPane::refresh);
    // What the session already holds counts as told, so opening the pane on a connected session
    // with a result announces neither.
    told_ = toldOf(session_);
    connect(&session_, &MCPSession::changed, this, &MCPPane::tellOutcome);
    connect(&session_, &QObject::destroyed, this, [this] {
        // destroyed is emitted by the QObject base destructor, when the MCPSession part is already
        // gone, so nothing here reads session_. The flag is set first, ahead of the deletions.
        sessionGone_ = true;
        // The tab views read the session: they go with it.
        delete content_;
        content_ = nullptr;
        busyButtons_.clear();
        setEnabled(false);
    });
    // Fills the empty widgets now; with shownPane_ still unset, this also builds the first view.
    refresh();
}

MCPPane::Told MCPPane::toldOf(const MCPSession& session)
{
    Told told { session.status(), session.error(), std::nullopt };
    // A result without a time gets -1 in its place, so (3, -1) still differs from (2, -1) by its
    // number.
    if (session.result())
        told.result = std::pair(session.resultNumber(), session.resultSeconds().value_or(-1));
    return told;
}

void MCPPane::tellOutcome()
{
    if (sessionGone_)
        return;
    // Each change is news once: a connection made, an error, a result.
    const Told now = toldOf(session_);
    AppModel& model = link_->model();
    // Only the step into connected is told; later signals from a connected session find told_
    // connected too and stay silent.
    if (now.status == MCPSession::Status::connected && told_.status != MCPSession::Status::connected)
        model.announce(MCPPaneText::connectedSentence(session_.server()));
    // An error that stays is not repeated, but one that was cleared in between is told again,
    // because told_ then held none.
    if (now.error && now.error != told_.error)
        model.announce(*now.error);
    if (now.result && now.result != told_.result)
        model.announce(MCPResultText::spoken(session_.resultTitle(), *session_.result(), session_.resultSeconds()));
    // Replaced after the comparisons, also when nothing was announced, so that a cleared error or
    // a lost connection becomes the new starting point.
    told_ = now;
}

void MCPPane::useTool(const MCPTool& tool)
{
    // The edit may leave the stored request as it was, so the tool is read back afterwards and the
    // sentence follows what is stored. Using the tool already picked counts as picked.
    link_->edit([&tool](APIRequest& request) { request = MCPPaneText::usingTool(request, tool); });
    if (link_->model().requestTab() != RequestTab::call)
        link_->model().setRequestTab(RequestTab::call);
    // The change is in the request editor, away from the focus on this button.
    link_->model().announce(MCPPaneText::usedSentence(tool, link_->read().mcp.tool == tool.name));
}

void MCPPane::read(const MCPResource& resource)
{
    if (sessionGone_)
        return;
    session_.run(resource.uri, MCPSession::readResourceOperation(resource.uri));
}

void MCPPane::refresh()
{
    if (sessionGone_)
        return;
    const MCPSession::Status status = session_.status();
    const bool connected = status == MCPSession::Status::connected;
    followPalette(dot_, "dot", [this, status](const QPalette& palette) {
        // Drawn in device pixels: at a ratio of 2 the pixmap is 16 by 16, and setting its ratio
        // keeps the painter's coordinates at 8 by 8.
        QPixmap dot(8 * devicePixelRatio(), 8 * devicePixelRatio());
        dot.setDevicePixelRatio(devicePixelRatio());
        dot.fill(Qt::transparent);
        QPainter painter(&dot);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(MCPPaneText::statusColor(status).resolve(palette));
        painter.drawEllipse(QRectF(0, 0, 8, 8));
        dot_->setPixmap(dot);
    });
    status_->setText(qString(MCPPaneText::statusText(status, session_.server())));
    spinner_->setVisible(session_.busy());
    refresh_->setVisible(connected);
    setEnabledKeepingFocus(*refresh_, !session_.busy());
    // Only the Read buttons are listed here. Use edits the request and starts nothing in the
    // session, so it stays enabled while work runs.
    for (QWidget* button : busyButtons_)
        setEnabledKeepingFocus(*button, !session_.busy());

    for (std::size_t index = 0; index < MCPSession::allPanes.size(); ++index)
        tabs_->setTabText(
            static_cast<int>(index), qString(MCPPaneText::tabTitle(MCPSession::allPanes[index], session_)));
    error_->setVisible(session_.error().has_value());
    if (session_.error())
        error_->setText(qString(*session_.error()));
    showPane();
}

void MCPPane::showPane()
{
    const MCPSession::Pane pane = session_.pane();
    {
        // The session is the source of the chosen tab here; without the blocker, moving the bar to
        // it would emit currentChanged and call setPane in turn.
        const QSignalBlocker blocker(tabs_);
        const auto at = std::find(MCPSession::allPanes.begin(), MCPSession::allPanes.end(), pane);
        tabs_->setCurrentIndex(static_cast<int>(at - MCPSession::allPanes.begin()));
    }
    // With the tab unchanged, only the tools and resources lists need a push from here; the
    // prompts list, for one, is connected to the session itself.
    if (shownPane_ == pane) {
        if (pane == MCPSession::Pane::tools || pane == MCPSession::Pane::resources)
            rebuildList();
        return;
    }
    // Set before rebuildList is called below, which reads it to choose between tools and
    // resources.
    shownPane_ = pane;
    // The focus in the view going away, or let go by its Read or Get while the work ran, goes to
    // the tabs, which show the view coming: deleted with the focus, the view would hand it on to
    // the next control of the window, far from here.
    if (content_ && (content_->isAncestorOf(QApplication::focusWidget()) || holdsLentFocus(*content_)))
        tabs_->setFocus(Qt::OtherFocusReason);
    delete content_;
    content_ = nullptr;
    // The Read buttons belonged to the deleted view; a pointer left here would be used by the next
    // refresh.
    busyButtons_.clear();
    shownTools_.clear();
    shownResources_.clear();
    switch (pane) {
    case MCPSession::Pane::tools:
    case MCPSession::Pane::resources:
        rebuildList();
        return;
    case MCPSession::Pane::prompts:
        content_ = new MCPPromptsList(session_, this);
        break;
    case MCPSession::Pane::result:
        content_ = new MCPResultView(session_, this, largeText_);
        break;
    case MCPSession::Pane::exchange:
        content_ = new MCPExchangeView(session_, this);
        break;
    }
    contentLayout_->addWidget(content_);
}

void MCPPane::rebuildList()
{
    const bool connected = session_.status() == MCPSession::Status::connected;
    const bool tools = shownPane_ == MCPSession::Pane::tools;
    // Compares only the list on show, plus the connection, which decides the wording of an empty
    // one. A signal that changes neither leaves the rows, the scroll position and the focus alone.
    if (content_ && shownConnected_ == connected
        && (tools ? shownTools_ == session_.tools() : shownResources_ == session_.resources()))
        return;
    shownConnected_ = connected;
    shownTools_ = session_.tools();
    shownResources_ = session_.resources();
    delete content_;
    busyButtons_.clear();
    if (tools ? shownTools_.empty() : shownResources_.empty()) {
        content_ = emptyState(tools ? MCPPaneText::noTools(connected) : MCPPaneText::noResources(connected), this);
        contentLayout_->addWidget(content_);
        return;
    }
    QVBoxLayout* rows = nullptr;
    content_ = scrollingColumn(tools ? QStringLiteral("Tools") : QStringLiteral("Resources"), this, &rows);
    content_->setObjectName(tools ? QStringLiteral("mcpTools") : QStringLiteral("mcpResources"));
    QWidget* inner = rows->parentWidget();
    if (tools) {
        for (const MCPTool& tool : shownTools_) {
            auto* row = new QWidget(inner);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            texts->addWidget(mediumLabel(tool.title.value_or(tool.name), row));
            if (tool.title)
                texts->addWidget(captionLabel(tool.name, row, true));
            if (tool.description) {
                QLabel* description = captionLabel(*tool.description, row);
                description->setWordWrap(true);
                // At most three lines.
                description->setMaximumHeight(description->fontMetrics().lineSpacing() * 3);
                texts->addWidget(description);
            }
            line->addLayout(texts, 1);
            auto* use = new QPushButton(QStringLiteral("Use"), row);
            use->setObjectName(QStringLiteral("use:") + qString(tool.name));
            setPlainToolTip(use, QStringLiteral("Pick this tool on the Call tab"));
            use->setAccessibleName(QStringLiteral("Use ") + qString(tool.title.value_or(tool.name)));
            use->setAccessibleDescription(qString(tool.title.value_or(tool.name))
                + (tool.description ? QStringLiteral(": ") + qString(*tool.description) : QString()));
            // The click keeps a copy of the tool, since shownTools_ is assigned over while the old
            // buttons still exist.
            connect(use, &QPushButton::clicked, this, [this, tool] { useTool(tool); });
            line->addWidget(use, 0, Qt::AlignTop);
            row->setAccessibleName(qString(tool.title.value_or(tool.name)));
            rows->addWidget(row);
        }
    } else {
        for (const MCPResource& resource : shownResources_) {
            auto* row = new QWidget(inner);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            texts->addWidget(plainLabel(qString(resource.title.value_or(resource.name)), row));
            texts->addWidget(captionLabel(resource.uri, row, true));
            line->addLayout(texts, 1);
            if (resource.mimeType)
                line->addWidget(captionLabel(*resource.mimeType, row));
            auto* read = new QPushButton(QStringLiteral("Read"), row);
            read->setObjectName(QStringLiteral("read:") + qString(resource.uri));
            read->setAccessibleName(QStringLiteral("Read ") + qString(resource.title.value_or(resource.name)));
            read->setAccessibleDescription(qString(resource.uri));
            // A list built while work runs starts with its buttons disabled; refresh enables them
            // through busyButtons_ once the session is idle.
            read->setEnabled(!session_.busy());
            connect(read, &QPushButton::clicked, this, [this, resource] { this->read(resource); });
            busyButtons_.push_back(read);
            line->addWidget(read);
            rows->addWidget(row);
        }
    }
    rows->addStretch(1);
    contentLayout_->addWidget(content_);
}

} // namespace vellumbry::app
