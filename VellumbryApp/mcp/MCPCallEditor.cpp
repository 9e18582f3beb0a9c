/*
 * Shows one request's tool call and writes the user's edits back to it through MCPRequestLink. The
 * request is the single source of truth: a control's handler edits it through the link, and the
 * link's or session's change signal runs MCPCallEditor::refresh, which reads the request again and
 * updates the widgets. Refreshing must therefore not look like user input, which is why handlers
 * listen to user-only signals or signals are blocked. The form side is a list of MCPFieldRow
 * widgets, rebuilt when the tool's fields change, and each row holds on to text that doesn't fit
 * its field yet.
 */
#include "mcp/MCPCallEditor.h"

#include "AppModel.h"
#include "mcp/MCPArgumentEdit.h"
#include "mcp/MCPCallText.h"
#include "mcp/MCPRequestLink.h"
#include "widgets/CodeEditor.h"
#include "widgets/Colors.h"
#include "widgets/FocusLending.h"
#include "widgets/PlainText.h"
#include "widgets/Switches.h"
#include "widgets/ThemeTint.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vellumbry::app {

namespace {

// The scale multiplies the default font's point size, so 0.75 makes a 12 point font 9 points.
// Wrapping is on by default, and the one-word tags in a row's header turn it off.
QLabel* smallLabel(QWidget* parent, double scale, ThemeColor color)
{
    QLabel* label = plainLabel(QString(), parent);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    tintText(label, color);
    return label;
}

// No text hides the label. Text that is already shown is not set again, since refresh comes
// through here after every change.
void showText(QLabel* label, const std::optional<std::string>& text)
{
    label->setVisible(text.has_value());
    if (text && utf8(label->text()) != *text)
        label->setText(qString(*text));
}

// Whether the picker lists exactly these choices already (rebuilding it would close it).
bool holds(const QComboBox& picker, const std::vector<MCPToolChoice>& choices)
{
    // Titles, values and their order all have to match, because a server may change a tool's title
    // while its name stays the same.
    if (picker.count() != static_cast<int>(choices.size()))
        return false;
    for (int index = 0; index < picker.count(); ++index) {
        const MCPToolChoice& choice = choices[static_cast<std::size_t>(index)];
        if (utf8(picker.itemText(index)) != choice.title || utf8(picker.itemData(index).toString()) != choice.value)
            return false;
    }
    return true;
}

} // namespace

// --- Field row

MCPFieldRow::MCPFieldRow(MCPField field, const MCPRequestLink& link, QWidget* parent)
    : QWidget(parent)
    , field_(std::move(field))
    , link_(link)
{
    setObjectName(qString(field_.name));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);

    auto* header = new QHBoxLayout;
    header->setSpacing(4);
    QLabel* name = plainLabel(qString(field_.name), this);
    QFont nameFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    nameFont.setWeight(QFont::DemiBold);
    name->setFont(nameFont);
    header->addWidget(name);
    if (field_.required) {
        QLabel* required = smallLabel(this, 0.75, warningColor);
        required->setText(QStringLiteral("required"));
        required->setWordWrap(false);
        header->addWidget(required);
    }
    QLabel* kind = smallLabel(this, 0.75, ThemeColor::secondaryText());
    kind->setText(qString(rawValue(field_.kind)));
    kind->setWordWrap(false);
    header->addWidget(kind);
    header->addStretch(1);
    column->addLayout(header);

    const QString accessible = qString(field_.name);
    const QString described = qString(MCPCallText::fieldDescription(field_));
    // Exactly one of choices_, check_ and line_ is created, and the other methods tell the kind of
    // row by which pointer is set. Options count only for a string field; a string without options
    // gets the text line.
    if (field_.kind == MCPField::Kind::string && !field_.options.empty()) {
        choices_ = new QComboBox(this);
        choices_->setMaximumWidth(260);
        choices_->setAccessibleName(accessible);
        choices_->setAccessibleDescription(described);
        // The dash carries empty data: choosing it commits an empty text, and an empty value shown
        // later selects it.
        choices_->addItem(QStringLiteral("\u2014"), QString());
        for (const std::string& option : field_.options)
            choices_->addItem(qString(option), qString(option));
        // activated fires for a user's choice but not for setCurrentIndex, so showValue can select
        // an item without causing a commit.
        connect(
            choices_, &QComboBox::activated, this, [this](int index) { commit(choices_->itemData(index).toString()); });
        column->addWidget(choices_, 0, Qt::AlignLeft);
    } else if (field_.kind == MCPField::Kind::boolean) {
        check_ = new QCheckBox(this);
        check_->setAccessibleName(accessible);
        check_->setAccessibleDescription(described);
        // Any change, a screen reader's Toggle too (Switches.h).
        connect(check_, &QCheckBox::toggled, this,
            [this](bool on) { commit(on ? QStringLiteral("true") : QStringLiteral("false")); });
        column->addWidget(check_);
    } else {
        line_ = new QLineEdit(this);
        line_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        line_->setAccessibleName(accessible);
        // Not the placeholder ("0"), which Qt would say without a description of its own.
        line_->setAccessibleDescription(described);
        line_->setPlaceholderText(qString(MCPCallText::placeholder(field_.kind)));
        // textEdited is emitted for typing but not for setText, so showing a value isn't taken for
        // an edit.
        connect(line_, &QLineEdit::textEdited, this, &MCPFieldRow::commit);
        column->addWidget(line_);
        message_ = smallLabel(this, 0.85, errorColor);
        // The wording depends only on the kind, so it is set once, and commit just shows or hides
        // the label.
        message_->setText(qString(MCPCallText::invalidMessage(field_.kind)));
        message_->hide();
        column->addWidget(message_);
    }
    if (field_.description) {
        QLabel* description = smallLabel(this, 0.85, ThemeColor::secondaryText());
        description->setText(qString(*field_.description));
        column->addWidget(description);
    }
    // Showing the row reads the value and writes nothing.
    showValue(MCPForm::value(field_, link_.read().mcp.arguments));
}

QString MCPFieldRow::text() const
{
    // With neither a line nor a check box, the constructor has made choices_, so the last return
    // needs no test.
    if (line_)
        return line_->text();
    if (check_)
        return check_->isChecked() ? QStringLiteral("true") : QStringLiteral("false");
    return choices_->currentData().toString();
}

void MCPFieldRow::commit(const QString& typed)
{
    // The text is read afresh for each commit, so the edit is applied to the latest arguments,
    // including changes made outside this row.
    const std::string arguments = link_.read().mcp.arguments;
    const std::optional<std::string> edited = MCPArgumentEdit::setting(field_, utf8(typed), arguments);
    // Text that doesn't fit leaves the request untouched, so the arguments keep the last value
    // that did fit. The flag is set before the edit below because argumentsChanged, which refresh
    // calls on each row, tests it.
    invalid_ = !edited;
    if (message_)
        message_->setVisible(invalid_);
    // An unchanged text is not written: clearing a field that the arguments don't hold, for
    // instance, returns the same text.
    if (edited && *edited != arguments)
        link_.edit([&edited](APIRequest& request) { request.mcp.arguments = *edited; });
}

void MCPFieldRow::argumentsChanged(const std::string& arguments)
{
    // Without this, any refresh would replace the half-typed text with the last stored value. The
    // flag clears at the next commit that fits, or when the row is built anew.
    if (invalid_)
        return;
    showValue(MCPForm::value(field_, arguments));
}

void MCPFieldRow::showValue(const std::string& value)
{
    const QString shown = qString(value);
    // Matching text is left alone because setText moves the cursor to the end, which would disturb
    // someone typing in the middle.
    if (line_ && line_->text() != shown) {
        const QSignalBlocker blocker(line_);
        line_->setText(shown);
    }
    // Anything other than "true" shows as off, so an empty value looks the same as "false".
    if (check_)
        showChecked(*check_, value == "true");
    if (choices_) {
        // Lookup goes by item data, which is the option's own text. An item added below for an
        // unlisted value stays in the list and can be chosen again.
        const int index = choices_->findData(shown);
        if (index >= 0) {
            choices_->setCurrentIndex(index);
        } else {
            // A value the schema doesn't offer: shown as it is, not rewritten.
            choices_->addItem(shown, shown);
            choices_->setCurrentIndex(choices_->count() - 1);
        }
    }
}

// --- Call editor

MCPCallEditor::MCPCallEditor(AppModel& model, Workspace& workspace, const std::string& requestID, QWidget* parent)
    : QWidget(parent)
    , link_(new MCPRequestLink(model, workspace, requestID, this))
{
    setObjectName(QStringLiteral("mcpCallEditor"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    auto* toolRow = new QHBoxLayout;
    picker_ = new QComboBox(this);
    picker_->setObjectName(QStringLiteral("tool"));
    picker_->setAccessibleName(QStringLiteral("Tool"));
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Choosing the current tool again must do nothing, because choosingTool would replace the
    // arguments the user has filled in with a fresh skeleton.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        const std::string name = utf8(picker_->itemData(index).toString());
        const MCPSession* session = link_->session();
        if (!session || name == link_->read().mcp.tool)
            return;
        link_->edit([&](APIRequest& request) { request = MCPCallText::choosingTool(request, name, session->tools()); });
    });
    nameField_ = new QLineEdit(this);
    nameField_->setObjectName(QStringLiteral("toolName"));
    nameField_->setPlaceholderText(QStringLiteral("Tool name"));
    nameField_->setAccessibleName(QStringLiteral("Tool name"));
    // A name typed by hand never changes the arguments.
    connect(nameField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        link_->edit([name = utf8(text)](APIRequest& request) { request.mcp.tool = name; });
    });
    toolRow->addWidget(plainLabel(QStringLiteral("Tool"), this));
    toolRow->addWidget(picker_, 1);
    toolRow->addWidget(nameField_, 1);
    call_ = new QPushButton(QStringLiteral("Call"), this);
    call_->setObjectName(QStringLiteral("call"));
    setPlainToolTip(call_, qString(MCPCallText::callHelp));
    connect(call_, &QPushButton::clicked, this, &MCPCallEditor::call);
    toolRow->addWidget(call_);
    column->addLayout(toolRow);

    description_ = smallLabel(this, 0.95, ThemeColor::secondaryText());
    description_->setObjectName(QStringLiteral("toolDescription"));
    hints_ = smallLabel(this, 0.85, ThemeColor::secondaryText());
    hints_->setObjectName(QStringLiteral("toolHints"));
    connectNote_ = smallLabel(this, 0.95, ThemeColor::secondaryText());
    connectNote_->setObjectName(QStringLiteral("connectNote"));
    column->addWidget(description_);
    column->addWidget(hints_);
    column->addWidget(connectNote_);

    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(plainLabel(QStringLiteral("Arguments"), this));
    auto* modes = new QButtonGroup(this);
    formMode_ = new QRadioButton(QStringLiteral("Form"), this);
    jsonMode_ = new QRadioButton(QStringLiteral("JSON"), this);
    formMode_->setAccessibleName(QStringLiteral("Edit arguments as Form"));
    jsonMode_->setAccessibleName(QStringLiteral("Edit arguments as JSON"));
    modes->addButton(formMode_);
    modes->addButton(jsonMode_);
    // Checked before the handlers are connected, and in step with raw_, which starts as false.
    formMode_->setChecked(true);
    // Any change, a screen reader's Toggle too (Switches.h).
    connect(formMode_, &QRadioButton::toggled, this, [this](bool on) {
        // Switching modes toggles both buttons, one off and one on; only the one turned on acts.
        if (on)
            setRaw(false);
    });
    connect(jsonMode_, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            setRaw(true);
    });
    modeRow->addWidget(formMode_);
    modeRow->addWidget(jsonMode_);
    modeRow->addStretch(1);
    column->addLayout(modeRow);

    stack_ = new QStackedWidget(this);
    jsonPage_ = new QWidget(stack_);
    auto* jsonColumn = new QVBoxLayout(jsonPage_);
    jsonColumn->setContentsMargins(0, 0, 0, 0);
    // The editor draws no edge of its own: a thin rounded frame shows where the text goes.
    auto* jsonFrame = new QFrame(jsonPage_);
    jsonFrame->setObjectName(QStringLiteral("argumentsFrame"));
    auto* frameLayout = new QVBoxLayout(jsonFrame);
    frameLayout->setContentsMargins(1, 1, 1, 1);
    followPalette(jsonFrame, "argumentsFrame", [jsonFrame](const QPalette& palette) {
        QColor edge = palette.color(QPalette::Text);
        edge.setAlphaF(0.25F);
        // The selector names this frame alone, so the border isn't passed on to the widgets inside
        // it. HexArgb keeps the quarter opacity, which a plain hex colour would drop.
        jsonFrame->setStyleSheet(QStringLiteral("QFrame#argumentsFrame { border: 1px solid %1; border-radius: 4px; }")
                                     .arg(edge.name(QColor::HexArgb)));
    });
    json_ = new CodeEditor(CodeLanguage::json, jsonFrame);
    json_->setObjectName(QStringLiteral("arguments"));
    json_->setLabel(QStringLiteral("Arguments, as JSON"));
    json_->setMinimumHeight(120);
    frameLayout->addWidget(json_);
    // Each edit is stored as typed, valid JSON or not; refresh works out the error message from
    // the stored text.
    connect(json_, &CodeEditor::textEdited, this, [this](const QString& text) {
        link_->edit([value = utf8(text)](APIRequest& request) { request.mcp.arguments = value; });
    });
    jsonColumn->addWidget(jsonFrame, 1);
    jsonError_ = smallLabel(jsonPage_, 0.85, errorColor);
    jsonError_->setObjectName(QStringLiteral("argumentsError"));
    jsonColumn->addWidget(jsonError_);
    fillIn_ = new QPushButton(QStringLiteral("Fill In the Required Arguments"), jsonPage_);
    connect(fillIn_, &QPushButton::clicked, this, [this] {
        // The tool is looked up at the time of the click, not captured, since the session's list
        // can change while the button is on screen.
        const MCPSession* session = link_->session();
        const MCPTool* tool = session ? MCPCallText::selectedTool(session->tools(), link_->read().mcp.tool) : nullptr;
        if (!tool)
            return;
        link_->edit([skeleton = MCPForm::requiredSkeleton(tool->inputSchema)](
                        APIRequest& request) { request.mcp.arguments = skeleton; });
    });
    jsonColumn->addWidget(fillIn_, 0, Qt::AlignLeft);
    // refresh picks the page by index, JSON at 0 and the form at 1, so this page has to be added
    // before the form's scroll area.
    stack_->addWidget(jsonPage_);

    auto* formScroll = new QScrollArea(stack_);
    formScroll->setWidgetResizable(true);
    formScroll->setFrameShape(QFrame::NoFrame);
    // A bar that is always there keeps the rows' width the same when they outgrow the page.
    formScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    form_ = new QWidget(formScroll);
    form_->setObjectName(QStringLiteral("form"));
    auto* formColumn = new QVBoxLayout(form_);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(8);
    formError_ = smallLabel(form_, 0.85, errorColor);
    formError_->setObjectName(QStringLiteral("formError"));
    formColumn->addWidget(formError_);
    // The rows have a box of their own so that refresh can disable them together while formError_,
    // outside it, stays enabled.
    rowsBox_ = new QWidget(form_);
    rowsLayout_ = new QVBoxLayout(rowsBox_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(8);
    formColumn->addWidget(rowsBox_);
    formColumn->addStretch(1);
    formScroll->setWidget(form_);
    stack_->addWidget(formScroll);
    column->addWidget(stack_, 1);

    // Two sources lead to a refresh: the request (its tool or arguments) and the session (its
    // status or tool list). The first refresh comes last because it touches nearly every widget
    // made above.
    connect(link_, &MCPRequestLink::changed, this, &MCPCallEditor::refresh);
    if (MCPSession* session = link_->session())
        connect(session, &MCPSession::changed, this, &MCPCallEditor::refresh);
    refresh();
}

void MCPCallEditor::setRaw(bool raw)
{
    // The guard also stops the radio buttons' handlers from doing the work twice when the mode is
    // already set.
    if (raw_ == raw)
        return;
    raw_ = raw;
    // Coming back to the form makes its rows anew, each reading its value.
    if (!raw_)
        rebuildRows(fields_);
    // refresh also checks the matching radio button, with signals blocked, so a direct call to
    // setRaw keeps the buttons in step.
    refresh();
}

void MCPCallEditor::call()
{
    // This is public and can be called without the button, so it honours the enabled state that
    // refresh derives from canCall. The workspace is tested before it is dereferenced.
    if (!call_->isEnabled() || !link_->workspace())
        return;
    link_->model().callTool(link_->requestID(), *link_->workspace());
}

void MCPCallEditor::rebuildRows(const std::vector<MCPField>& fields)
{
    // Deleting a row also takes it out of rowsLayout_. rows_ holds plain pointers to widgets owned
    // by rowsBox_, so it has to be cleared before anyone reads it again.
    for (MCPFieldRow* row : rows_)
        delete row;
    rows_.clear();
    // setRaw passes fields_ itself, which makes this a self-assignment; that is harmless for a
    // vector. The loop then runs over the member, not the parameter.
    fields_ = fields;
    for (const MCPField& field : fields_) {
        auto* row = new MCPFieldRow(field, *link_, rowsBox_);
        rowsLayout_->addWidget(row);
        rows_.push_back(row);
    }
}

// Brings every control in line with the request and session. It can run any number of times: what
// already matches is mostly left alone, so focus, cursor and an open picker survive.
void MCPCallEditor::refresh()
{
    const APIRequest request = link_->read();
    const MCPSession* session = link_->session();
    // Without a session the code below works on an empty list and the idle status, and needs no
    // further null checks for them.
    static const std::vector<MCPTool> none;
    const std::vector<MCPTool>& tools = session ? session->tools() : none;
    const MCPSession::Status status = session ? session->status() : MCPSession::Status::idle;
    const MCPTool* selected = MCPCallText::selectedTool(tools, request.mcp.tool);

    // The tool chooser: a picker while the server lists tools, else a name field.
    picker_->setVisible(!tools.empty());
    nameField_->setVisible(tools.empty());
    if (!tools.empty()) {
        const std::vector<MCPToolChoice> choices = MCPCallText::toolChoices(tools, request.mcp.tool);
        // Refilling the picker changes its current index several times, and none of that should be
        // reported as a change.
        const QSignalBlocker blocker(picker_);
        if (!holds(*picker_, choices)) {
            picker_->clear();
            for (const MCPToolChoice& choice : choices)
                picker_->addItem(qString(choice.title), qString(choice.value));
        }
        // toolChoices adds an entry for a name the server doesn't list, the empty name included,
        // so this lookup finds an item.
        picker_->setCurrentIndex(picker_->findData(qString(request.mcp.tool)));
    } else if (utf8(nameField_->text()) != request.mcp.tool) {
        nameField_->setText(qString(request.mcp.tool));
    }
    setEnabledKeepingFocus(*call_, MCPCallText::canCall(status, request.mcp.tool, session && session->busy()));

    showText(description_, selected ? selected->description : std::nullopt);
    showText(hints_, selected ? MCPCallText::hintLine(*selected) : std::nullopt);
    showText(connectNote_, MCPCallText::connectNote(selected, status));

    const std::vector<MCPField> fields = MCPCallText::fields(selected);
    formMode_->setEnabled(!fields.empty());
    jsonMode_->setEnabled(!fields.empty());
    // A tool without fields, or no tool, shows the JSON page but leaves raw_ alone, so the form
    // comes back once a tool with fields is selected.
    const bool showJSON = raw_ || fields.empty();
    {
        // Unblocked, checking the JSON button here would run setRaw(true) and turn a forced JSON
        // page into the user's lasting choice.
        const QSignalBlocker formBlocker(formMode_);
        const QSignalBlocker jsonBlocker(jsonMode_);
        (showJSON ? jsonMode_ : formMode_)->setChecked(true);
    }
    stack_->setCurrentIndex(showJSON ? 0 : 1);

    const std::optional<std::string> error = MCPCallText::argumentsError(request.mcp.arguments);
    // The rows aren't updated while the JSON page shows. They catch up later, through rebuildRows
    // when setRaw returns to the form or through argumentsChanged below.
    if (showJSON) {
        json_->setText(qString(request.mcp.arguments));
        showText(jsonError_, error);
        fillIn_->setVisible(MCPCallText::offersFillIn(selected, request.mcp.arguments));
        return;
    }
    // Rebuilding only when the fields differ keeps the row being typed in alive; otherwise each
    // keystroke that edits the request could destroy it.
    if (fields != fields_)
        rebuildRows(fields);
    showText(formError_, error ? std::optional(MCPCallText::formError(*error)) : std::nullopt);
    // While the arguments don't parse there is no member to edit in place, so the rows are locked
    // until the JSON is mended.
    rowsBox_->setEnabled(!error);
    for (MCPFieldRow* row : rows_)
        row->argumentsChanged(request.mcp.arguments);
}

} // namespace vellumbry::app
