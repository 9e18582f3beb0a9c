/*
 * Provides the controls for reaching a server: the transport menu, the connect button, the server
 * editor and the summary of a connected server. The first three hold a link to the request rather
 * than a copy of it: a user's change is written through the link, and the link's signal brings the
 * stored state back into the widgets. Session changes take a second path, to the button and the
 * summary. Refreshing therefore must not look like user input, so the code relies on signals that
 * only users cause, or blocks signals while it sets a widget.
 */
#include "mcp/MCPServerViews.h"

#include "AppModel.h"
#include "mcp/MCPConnection.h"
#include "mcp/MCPRequestLink.h"
#include "mcp/MCPTransportText.h"
#include "widgets/ChoiceGroup.h"
#include "widgets/Colors.h"
#include "widgets/Icons.h"
#include "widgets/PlainText.h"
#include "widgets/RowsTable.h"
#include "widgets/ScrollPages.h"
#include "widgets/SectionTitle.h"
#include "widgets/ThemeTint.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vellumbry::app {

namespace {

QLabel* caption(const QString& text, QWidget* parent, double scale = 0.85)
{
    QLabel* label = plainLabel(text, parent);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    tintText(label, ThemeColor::secondaryText());
    return label;
}

QFont monospaced()
{
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

} // namespace

// --- Transport menu

MCPTransportMenu::MCPTransportMenu(AppModel& model, Workspace& workspace, const std::string& requestID, QWidget* parent)
    : QToolButton(parent)
    , link_(new MCPRequestLink(model, workspace, requestID, this))
{
    // First: the button is described to assistive technology as what it is when first changed.
    setPopupMode(QToolButton::InstantPopup);
    setObjectName(QStringLiteral("mcpTransportMenu"));
    setText(QStringLiteral("MCP"));
    setAutoRaise(true);
    setFixedWidth(70);
    QFont font = monospaced();
    font.setBold(true);
    setFont(font);
    tintText(this, methodColor("MCP"));
    auto* menu = new QMenu(this);
    for (const MCPTransport transport : EnumCases<MCPTransport>::all) {
        QAction* item = menu->addAction(qString(label(transport)));
        // Kept as an integer so that refresh() can find the chosen transport's item without
        // relying on its label or position.
        item->setData(static_cast<int>(transport));
        connect(item, &QAction::triggered, this, [this, transport] { choose(transport); });
    }
    setMenu(menu);
    connect(link_, &MCPRequestLink::changed, this, &MCPTransportMenu::refresh);
    refresh();
}

void MCPTransportMenu::choose(MCPTransport transport)
{
    // Only the request is changed here; name, tooltip and check marks are left to refresh(), so
    // they follow changes made elsewhere in the same way.
    link_->edit([transport](APIRequest& request) { request.mcp.transport = transport; });
}

void MCPTransportMenu::refresh()
{
    // Once the request is gone the link gives a blank one, so this shows the default transport
    // instead of failing.
    const MCPTransport current = link_->read().mcp.transport;
    for (QAction* item : menu()->actions()) {
        // The menu draws its own check mark beside the chosen transport.
        item->setCheckable(true);
        item->setChecked(item->data().toInt() == static_cast<int>(current));
    }
    setAccessibleName(qString(MCPServerText::transportMenuName(current)));
    setPlainToolTip(this, qString(MCPServerText::transportMenuHelp(current)));
}

// --- Connect button

MCPConnectButton::MCPConnectButton(AppModel& model, Workspace& workspace, const std::string& requestID, QWidget* parent)
    : QPushButton(parent)
    , link_(new MCPRequestLink(model, workspace, requestID, this))
{
    setObjectName(QStringLiteral("mcpConnectButton"));
    connect(this, &QPushButton::clicked, this, [this] {
        MCPSession* session = link_->session();
        // Both are none once the collection has been closed, and the workspace is dereferenced
        // below. The button can outlive the collection, so a late click does nothing.
        if (!session || !link_->workspace())
            return;
        // Follows the face the user sees and clicked, so the action matches the button's title.
        if (face_.disconnects)
            session->disconnect();
        else
            link_->model().connectMCP(link_->requestID(), *link_->workspace());
    });
    connect(link_, &MCPRequestLink::changed, this, &MCPConnectButton::refresh);
    // The face depends on the request's transport and on the session's status, so both signals are
    // followed. The link makes the session on first use, hence it can be connected to here, before
    // any connection exists.
    if (MCPSession* session = link_->session())
        connect(session, &MCPSession::changed, this, &MCPConnectButton::refresh);
    refresh();
}

void MCPConnectButton::refresh()
{
    const MCPSession* session = link_->session();
    // Without a session the button shows the idle face, which offers Connect.
    const MCPConnectButtonFace face = MCPConnectButtonFace::make(
        session ? session->status() : MCPSession::Status::idle, link_->read().mcp.transport);
    // Session signals can come often while nothing here changes. The test for an empty text lets
    // the first call through, before any face has been shown.
    if (face == face_ && !text().isEmpty())
        return;
    // Has to be worked out before the face and the text are replaced below. The default face
    // doesn't disconnect and neither does Connect, so without the test for an empty text a new
    // button would never get its blue.
    const bool tintChanged = face.disconnects != face_.disconnects || text().isEmpty();
    face_ = face;
    setText(qString(face_.title));
    setPlainToolTip(this, qString(face_.help));
    if (!tintChanged)
        return;
    // The function reads `face_` when it runs instead of a colour captured now, so a later run
    // uses the face of that moment. It starts from the palette it is given and changes only the
    // button's fill and text.
    followPalette(this, "connectTint", [this](const QPalette& around) {
        QPalette palette = around;
        const QColor fill = (face_.disconnects ? SystemColor::red : SystemColor::blue).resolve(around);
        palette.setColor(QPalette::Button, fill);
        palette.setColor(QPalette::ButtonText, Qt::white);
        setPalette(palette);
    });
}

// --- Server summary

MCPServerSummary::MCPServerSummary(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("mcpServerSummary"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(1, 1);
}

void MCPServerSummary::show(const MCPServerInfo& info)
{
    std::vector<MCPSummaryRow> rows = MCPServerText::summaryRows(info);
    // Session changes that leave the summary as it was keep the labels, and with them any text the
    // user has selected.
    if (rows == rows_)
        return;
    rows_ = std::move(rows);
    // The constructor installs a grid as this widget's layout, which is what makes the cast valid.
    auto* grid = static_cast<QGridLayout*>(layout());
    // Taking an item out of the grid removes neither it nor its label, so both are deleted before
    // the new rows are added.
    while (QLayoutItem* item = grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int index = 0; index < static_cast<int>(rows_.size()); ++index) {
        const MCPSummaryRow& row = rows_[static_cast<std::size_t>(index)];
        QLabel* label = plainLabel(qString(row.label), this);
        tintText(label, ThemeColor::secondaryText());
        QLabel* value = plainLabel(qString(row.value), this);
        // Each value is named after its row, so it can be found by "Revision", say, wherever the
        // row stands.
        value->setObjectName(qString(row.label));
        // Only the instructions run over several lines; the other values are one line each.
        value->setWordWrap(row.label == "Instructions");
        value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // Next to instructions of several lines the label stays level with the first line; in the
        // other rows both are centred.
        const Qt::Alignment align = Qt::AlignLeft | (row.label == "Instructions" ? Qt::AlignTop : Qt::AlignVCenter);
        grid->addWidget(label, index, 0, align);
        grid->addWidget(value, index, 1, align);
    }
}

// --- Server editor

MCPServerEditor::MCPServerEditor(AppModel& model, Workspace& workspace, const std::string& requestID, QWidget* parent)
    : QWidget(parent)
    , link_(new MCPRequestLink(model, workspace, requestID, this))
{
    setObjectName(QStringLiteral("mcpServerEditor"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    fillWithScrollArea(this, content, Qt::ScrollBarAlwaysOn);

    // One choice, one Tab stop (its checked button), said as the group "Transport".
    auto* choice = new ChoiceGroup(QStringLiteral("Transport"), content);
    auto* transportRow = new QHBoxLayout(choice);
    transportRow->setContentsMargins(0, 0, 0, 0);
    transportRow->addWidget(plainLabel(QStringLiteral("Transport"), choice));
    transports_ = new QButtonGroup(this);
    for (const MCPTransport transport : EnumCases<MCPTransport>::all) {
        auto* segment = new QRadioButton(qString(label(transport)), choice);
        // The transport's number serves as the button's id, which the click handler casts back and
        // refresh() uses to find the button.
        transports_->addButton(segment, static_cast<int>(transport));
        transportRow->addWidget(segment);
    }
    transportRow->addStretch(1);
    column->addWidget(choice);
    // `idClicked` comes from clicks only, so the button checked by refresh() isn't written back as
    // an edit.
    connect(transports_, &QButtonGroup::idClicked, this, [this](int id) {
        link_->edit([id](APIRequest& request) { request.mcp.transport = static_cast<MCPTransport>(id); });
    });
    note_ = caption(QString(), content, 0.95);
    column->addWidget(note_);

    // Everything that matters only for a local program sits in this one widget, so refresh() can
    // show or hide it as a whole.
    local_ = new QWidget(content);
    local_->setObjectName(QStringLiteral("localProgram"));
    auto* localColumn = new QVBoxLayout(local_);
    localColumn->setContentsMargins(0, 0, 0, 0);
    localColumn->setSpacing(12);

    commandLine_ = new QWidget(local_);
    commandLine_->setObjectName(QStringLiteral("commandLineOffer"));
    auto* offerRow = new QHBoxLayout(commandLine_);
    offerRow->setContentsMargins(0, 0, 0, 0);
    commandLineNote_ = plainLabel(QString(), commandLine_);
    commandLineNote_->setWordWrap(true);
    tintText(commandLineNote_, warningColor);
    offerRow->addWidget(commandLineNote_, 1);
    moveArguments_ = new QPushButton(QStringLiteral("Move to Arguments"), commandLine_);
    moveArguments_->setToolTip(
        QStringLiteral("Keep the program alone in its field and put the rest of the line below, one argument a line"));
    offerRow->addWidget(moveArguments_, 0, Qt::AlignTop);
    connect(moveArguments_, &QPushButton::clicked, this, [this] {
        // The words are worked out again from the request as it is at the click, not taken from
        // the note, which may be older. If they no longer form a command line, nothing is changed.
        const APIRequest request = link_->read();
        if (const auto words = commandLineWords(request))
            link_->edit([&](APIRequest& edited) { edited = MCPServerText::movingArguments(edited, *words); });
    });
    commandLine_->setVisible(false);
    localColumn->addWidget(commandLine_);

    localColumn->addWidget(new SectionTitle(QStringLiteral("Arguments, one per line"), local_));
    arguments_ = new QPlainTextEdit(local_);
    arguments_->setObjectName(QStringLiteral("arguments"));
    arguments_->setFont(monospaced());
    arguments_->setMinimumHeight(70);
    arguments_->setMaximumHeight(140);
    arguments_->setAccessibleName(QStringLiteral("Arguments, one per line"));
    // Without this, Tab would type a tab character and keyboard users couldn't leave the editor
    // with it.
    arguments_->setTabChangesFocus(true);
    // One argument a line: a long one scrolls rather than looking like two.
    arguments_->setLineWrapMode(QPlainTextEdit::NoWrap);
    localColumn->addWidget(arguments_);
    // `textChanged` also comes when the program sets the text, which is why refresh() blocks the
    // editor's signals while it does so.
    connect(arguments_, &QPlainTextEdit::textChanged, this, [this] {
        const std::vector<std::string> typed = MCPServerText::arguments(utf8(arguments_->toPlainText()));
        link_->edit([&typed](APIRequest& request) { request.mcp.args = typed; });
    });
    localColumn->addWidget(caption(QStringLiteral("Each line is one argument, exactly as typed: no quotes needed and "
                                                  "nothing is expanded except {{variables}}."),
        local_));
    localColumn->addWidget(new SectionTitle(QStringLiteral("Environment"), local_));
    environment_ = new RowsTable({ QStringLiteral("Variable"), QStringLiteral("Name"),
                                     QStringLiteral("Value (can use {{other}})"), false, true },
        local_);
    environment_->setObjectName(QStringLiteral("environment"));
    // The table gets functions instead of data: one reads the rows from the link, one writes the
    // whole list back, and one makes an empty row. No second copy of the environment is kept here.
    bindRows<KeyValue>(
        *environment_, [this] { return link_->read().mcp.env; },
        [this](std::vector<KeyValue> rows) { link_->edit([&rows](APIRequest& request) { request.mcp.env = rows; }); },
        [] { return KeyValue("", ""); });
    localColumn->addWidget(environment_);
    localColumn->addWidget(caption(qString(MCPServerText::environmentCaption()), local_));
    localColumn->addWidget(new SectionTitle(QStringLiteral("Working folder"), local_));
    directory_ = new QLineEdit(local_);
    directory_->setObjectName(QStringLiteral("directory"));
    directory_->setFont(monospaced());
    directory_->setPlaceholderText(QStringLiteral("The collection folder"));
    directory_->setAccessibleName(QStringLiteral("Working folder"));
    // `textEdited` is sent for typing but not for setText, so refresh() can fill the field without
    // causing an edit.
    connect(directory_, &QLineEdit::textEdited, this, [this](const QString& text) {
        link_->edit([folder = utf8(text)](APIRequest& request) { request.mcp.directory = folder; });
    });
    localColumn->addWidget(directory_);
    localColumn->addWidget(caption(QStringLiteral("Relative to the collection folder, or a full path."), local_));
    column->addWidget(local_);

    column->addWidget(new SectionTitle(QStringLiteral("Protocol revision"), content));
    revision_ = new QComboBox(content);
    revision_->setObjectName(QStringLiteral("revision"));
    revision_->setMaximumWidth(260);
    revision_->setAccessibleName(QStringLiteral("Protocol revision"));
    // Only what the user picks is stored: an unknown stored revision stays as it is until then.
    connect(revision_, &QComboBox::activated, this, [this](int index) {
        // The item's data is stored, not its title: picking "Automatic" stores the empty text.
        link_->edit([value = utf8(revision_->itemData(index).toString())](
                        APIRequest& request) { request.mcp.protocolVersion = value; });
    });
    auto* revisionRow = new QHBoxLayout;
    revisionRow->addWidget(revision_);
    revisionRow->addStretch(1);
    column->addLayout(revisionRow);
    column->addWidget(caption(qString(MCPServerText::revisionCaption()), content));

    connected_ = new QWidget(content);
    connected_->setObjectName(QStringLiteral("connectedServer"));
    auto* connectedColumn = new QVBoxLayout(connected_);
    connectedColumn->setContentsMargins(0, 0, 0, 0);
    connectedColumn->addWidget(new SectionTitle(QStringLiteral("Connected server"), connected_));
    summary_ = new MCPServerSummary(connected_);
    connectedColumn->addWidget(summary_);
    column->addWidget(connected_);
    column->addStretch(1);

    connect(link_, &MCPRequestLink::changed, this, &MCPServerEditor::refresh);
    // The session changes apart from the request, so it has its own, smaller refresh that leaves
    // the editing widgets alone.
    if (MCPSession* session = link_->session())
        connect(session, &MCPSession::changed, this, &MCPServerEditor::refreshServer);
    // Neither signal has to come soon after construction, so both halves are filled once by hand.
    refresh();
    refreshServer();
}

// Brings every editing widget in line with the stored request. It also runs as a result of the
// user's own edits, so the text fields are set only where they differ; setting them again at each
// key would move the cursor.
void MCPServerEditor::refresh()
{
    const MCPSettings settings = link_->read().mcp;
    // The button exists for each transport because the constructor made one for every enum case,
    // with the same number as its id.
    if (QAbstractButton* segment = transports_->button(static_cast<int>(settings.transport)); !segment->isChecked())
        segment->setChecked(true);
    note_->setText(qString(MCPServerText::transportNote(settings.transport)));
    local_->setVisible(settings.transport == MCPTransport::stdio);
    // The program field matters only for a local program, so for the other transports the offer to
    // move words is not worked out and stays hidden.
    const auto words = settings.transport == MCPTransport::stdio ? commandLineWords(link_->read()) : std::nullopt;
    commandLine_->setVisible(words.has_value());
    if (words)
        commandLineNote_->setText(qString(MCPServerText::commandLineNote(*words)));

    // The editor's text is left alone while it already means these arguments: a line break just
    // typed at the end stands for no argument yet.
    if (MCPServerText::arguments(utf8(arguments_->toPlainText())) != settings.args) {
        // Setting the text would otherwise run the `textChanged` handler, which writes to the
        // request in the middle of this refresh. The block ends with these braces, so typing is
        // heard again at once.
        const QSignalBlocker blocker(arguments_);
        arguments_->setPlainText(qString(MCPServerText::argumentsText(settings.args)));
    }
    environment_->refresh();
    if (utf8(directory_->text()) != settings.directory)
        directory_->setText(qString(settings.directory));

    // The list is emptied and filled again, which changes the current index on the way. The
    // blocker holds to the end of the method, so no listener sees those passing states.
    const QSignalBlocker blocker(revision_);
    revision_->clear();
    // A revision missing from the known list gets its own item, placed first, so the picker shows
    // what is really stored. The empty text is always known, as "Automatic".
    if (!MCPServerText::revisionIndex(settings.protocolVersion))
        revision_->addItem(qString(settings.protocolVersion), qString(settings.protocolVersion));
    for (const MCPRevisionItem& item : MCPServerText::revisionItems())
        revision_->addItem(qString(item.title), qString(item.value));
    // Searches by stored value, not by title. It finds an item in either case: a known revision is
    // in the list, and an unknown one was just added.
    revision_->setCurrentIndex(revision_->findData(qString(settings.protocolVersion)));
}

// The workspace's root goes along when there is one; after the collection is closed the words are
// worked out without a folder.
std::optional<std::vector<std::string>> MCPServerEditor::commandLineWords(const APIRequest& request) const
{
    const Workspace* workspace = link_->workspace();
    return MCPConnection::commandLineWords(request.mcp, workspace ? std::optional(workspace->root()) : std::nullopt);
}

void MCPServerEditor::refreshServer()
{
    const MCPSession* session = link_->session();
    // A session can exist without a server, for example before the first connection, so both are
    // tested before the server is dereferenced.
    const bool shown = session && session->server();
    // When the server goes away the section is only hidden. The summary keeps its rows, and show()
    // compares them with the next server's.
    connected_->setVisible(shown);
    if (shown)
        summary_->show(*session->server());
}

} // namespace vellumbry::app
