/*
 * Builds the address row for one request and keeps it in step with the model. The request's kind
 * is read once, at construction, and decides which parts exist; later code tests the pointers of
 * the optional parts. Typing and method choices go into the request through the binding, and the
 * binding's change signal leads back to refresh. The action button follows the run state or the
 * socket session instead. Requests for keyboard focus are held as pending until the bar is
 * visible, and the shared URLFocus records which one has been answered.
 */
#include "request/URLBar.h"

#include "request/RequestBinding.h"
#include "request/URLBarText.h"
#include "widgets/CodeTheme.h"
#include "widgets/Colors.h"
#include "widgets/FollowingCaret.h"
#include "widgets/PlainText.h"
#include "widgets/ThemeTint.h"
#include "widgets/ViewRegistry.h"

#include "widgets/EditorParts.h"

#include "AppModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <utility>

namespace vellumbry::app {

namespace {

QFont badgeFont()
{
    QFont font = codeFont();
    font.setBold(true);
    return font;
}

} // namespace

// The binding is kept by reference and must outlive the bar. Its workspace and the focus pointer
// are dereferenced here without a test, so neither may be null. A request that changes its kind
// needs a new bar, as the parts are chosen only here.
URLBar::URLBar(const ViewContext& context, RequestBinding& binding, std::shared_ptr<URLFocus> focus, QWidget* parent)
    : QWidget(parent)
    , binding_(binding)
    , focus_(std::move(focus))
    , address_(new QLineEdit(this))
{
    setObjectName(QStringLiteral("urlBar"));
    AppModel& model = binding.model();
    const APIRequest request = binding.read();
    Workspace& workspace = *binding.workspace();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(8);

    switch (request.kind) {
    case RequestKind::http:
    case RequestKind::graphql: {
        method_ = new QToolButton(this);
        // First: the button is described to assistive technology as what it is when first changed.
        method_->setPopupMode(QToolButton::InstantPopup);
        method_->setObjectName(QStringLiteral("method"));
        method_->setAutoRaise(true);
        method_->setFixedWidth(methodWidth);
        method_->setFont(badgeFont());
        method_->setToolTip(QStringLiteral("The HTTP method"));
        auto* menu = new QMenu(method_);
        for (const std::string_view name : HTTPMethods::all) {
            // The menu action runs long after the loop has ended, so it captures a string of its
            // own.
            const std::string chosen(name);
            menu->addAction(qString(name), this, [this, chosen] {
                binding_.edit([&](APIRequest& edited) { edited.method = chosen; });
                refresh();
            });
        }
        method_->setMenu(menu);
        layout->addWidget(method_);
        break;
    }
    case RequestKind::websocket: {
        auto* label = new QLabel(QStringLiteral("WS"), this);
        label->setFont(badgeFont());
        label->setFixedWidth(socketLabelWidth);
        label->setAlignment(Qt::AlignCenter);
        label->setAccessibleName(QStringLiteral("WebSocket"));
        tintText(label, methodColor("WS"));
        layout->addWidget(label);
        break;
    }
    case RequestKind::mcp:
        layout->addWidget(context.views.makeRequestPiece(context.views.mcpTransportMenu, QStringLiteral("Transport"),
            context, workspace, binding.requestID(), this));
        break;
    }

    address_->setObjectName(QStringLiteral("address"));
    address_->setFont(codeFont());
    address_->setClearButtonEnabled(false);
    address_->setReadOnly(binding.isReadOnly());
    layout->addWidget(address_, 1);
    // textEdited is not sent for text set by refresh, so showing the stored address does not write
    // it back to the request.
    connect(address_, &QLineEdit::textEdited, this, [this](const QString& text) {
        const std::string typed = utf8(text);
        binding_.edit([&](APIRequest& edited) { edited = withAddress(std::move(edited), typed); });
    });
    connect(address_, &QLineEdit::returnPressed, &model, &AppModel::sendSelected);

    // At most one of run_ and socket_ is set, and neither for MCP. showAction and act tell the
    // cases apart by these pointers, which become null by themselves should the object go away.
    switch (request.kind) {
    case RequestKind::http:
    case RequestKind::graphql:
        run_ = &model.runState(binding.requestID(), workspace);
        connect(run_, &RunState::changed, this, &URLBar::showAction);
        break;
    case RequestKind::websocket:
        socket_ = &model.socketSession(binding.requestID(), workspace);
        connect(socket_, &SocketSession::changed, this, &URLBar::showAction);
        break;
    case RequestKind::mcp:
        break;
    }
    if (request.kind == RequestKind::mcp) {
        layout->addWidget(context.views.makeRequestPiece(
            context.views.mcpConnectButton, QStringLiteral("Connect"), context, workspace, binding.requestID(), this));
    } else {
        action_ = new QPushButton(this);
        action_->setObjectName(QStringLiteral("action"));
        action_->setAutoDefault(false);
        action_->setMinimumWidth(96);
        layout->addWidget(action_);
        connect(action_, &QPushButton::clicked, this, &URLBar::act);
    }

    // Left to right, whatever the order the parts were made in.
    QWidget* previous = method_;
    // HTTP and GraphQL link method to address to action. For a WebSocket request method_ is null,
    // so the chain starts at the address; for MCP only the address is left and nothing is linked.
    for (QWidget* part : std::initializer_list<QWidget*> { address_, action_ }) {
        if (previous && part)
            setTabOrder(previous, part);
        previous = part ? part : previous;
    }

    connect(&binding, &RequestBinding::changed, this, &URLBar::refresh);
    connect(&model, &AppModel::focusURLChanged, this, &URLBar::followFocusRequests);
    // A focus request raised before this bar existed is answered by it.
    focusPending_ = model.focusURL() != focus_->answered;
    // The signals connected above report later changes only, so the first contents and the
    // button's first state are filled in by hand.
    refresh();
    showAction();
}

void URLBar::refresh()
{
    const APIRequest request = binding_.read();
    if (method_) {
        const QString method = qString(request.method);
        method_->setText(method);
        method_->setAccessibleName(QStringLiteral("Method, ") + method);
        tintText(method_, methodColor(request.method));
    }
    const QString address = qString(URLBarText::editsCommand(request) ? request.mcp.command : request.url);
    // This can run while the user is typing in the field, where a plain setText would send the
    // caret to the end.
    replaceKeepingCaret(*address_, address);
    address_->setPlaceholderText(URLBarText::placeholder(request));
    address_->setAccessibleName(URLBarText::addressLabel(request));
}

void URLBar::showAction()
{
    if (!action_)
        return;
    URLBarText::Action action;
    if (socket_) {
        const auto status = socket_->status();
        // An attempt still under way counts as connected, so the button already offers Disconnect
        // while the socket is connecting.
        action = URLBarText::connectAction(
            status == SocketSession::Status::open || status == SocketSession::Status::connecting);
    } else {
        // Without a run state the request counts as not running, and the button says Send.
        action = URLBarText::sendAction(run_ && run_->running);
    }
    action_->setText(action.title);
    setPlainToolTip(action_, action.help);
    setProminent(action_, action.prominent, action.destructive);
}

// Acts on the model's selection, not on the binding's request. A WebSocket bar never sets run_, so
// both Connect and Disconnect go through sendSelected.
void URLBar::act()
{
    AppModel& model = binding_.model();
    if (run_ && run_->running)
        model.cancelSelected();
    else
        model.sendSelected();
}

// A hidden bar hears the signal too. It keeps the request as pending and can still answer it from
// showEvent.
void URLBar::followFocusRequests()
{
    focusPending_ = true;
    // A bar made for a request that has just appeared is not on screen yet when the request for
    // its focus comes.
    selectsAddress_ = isVisible();
    // The bar on screen for the selected request answers at once: keys typed right after Go to
    // URL, which a busy app reads in the same turn, reach the address (End keeps what it holds)
    // rather than what had the focus before.
    if (isVisible() && showsSelectedRequest()) {
        takeFocus();
        return;
    }
    answerFocusLater();
}

// Both ids have to match, the workspace's and the request's. With nothing selected, or the
// workspace gone, the answer is no, and the focus waits for the next turn of the event loop.
bool URLBar::showsSelectedRequest() const
{
    const std::optional<Selection>& selection = binding_.model().selection();
    const Workspace* workspace = binding_.workspace();
    return selection && workspace && selection->workspace == workspace->id()
        && selection->requestID() == binding_.requestID();
}

void URLBar::answerFocusLater()
{
    // On the next turn of the event loop: the request asked for may be selected only after the
    // raise, and then this bar is hidden by then and the new one answers.
    QTimer::singleShot(0, this, [this] {
        // Checked again when the timer fires, because the bar may have been hidden meanwhile. Two
        // timers may also be waiting, one from the signal and one from showEvent; the first to
        // take the focus clears the flag and the second does nothing.
        if (focusPending_ && isVisible())
            takeFocus();
    });
}

void URLBar::takeFocus()
{
    focusPending_ = false;
    // Shared with bars made later from the same URLFocus: their constructor compares against this
    // value, and without it they would take the focus again for a request already answered.
    focus_->answered = binding_.model().focusURL();
    address_->setFocus(Qt::OtherFocusReason);
    // The exchange stands first so that it runs whatever the other test says. Behind the ||, it
    // would be skipped whenever the address selects itself, and the flag would linger until the
    // next focus.
    if (std::exchange(selectsAddress_, false) || URLBarText::selectsWhenFocused(binding_.read())) {
        address_->selectAll();
        return;
    }
    address_->deselect();
    address_->end(false);
}

void URLBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (focusPending_)
        answerFocusLater();
}

} // namespace vellumbry::app
