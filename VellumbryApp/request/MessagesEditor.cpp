/*
 * Shows one saved message at a time and turns what the user does into edits on the request
 * binding. Handlers find the current message through currentIndex and change it inside
 * binding_.edit, and refresh brings the widgets in line with the request. refresh also runs when
 * the binding or the session reports a change. The view itself keeps only the chosen id and the
 * toolbar's arrangement, so message contents are read afresh from the binding each time.
 */
#include "request/MessagesEditor.h"

#include "request/MessageList.h"
#include "request/RequestBinding.h"
#include "widgets/CodeEditor.h"
#include "widgets/EditorParts.h"
#include "widgets/EmptyStatePanel.h"
#include "widgets/PlainText.h"

#include "SocketSession.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vellumbry::app {

MessagesEditor::MessagesEditor(RequestBinding& binding, SocketSession& session, QWidget* parent)
    : QWidget(parent)
    , binding_(binding)
    , session_(&session)
    , toolbar_(new QWidget(this))
    , toolbarLayout_(new QGridLayout(toolbar_))
    , pickerLabel_(new QLabel(QStringLiteral("Message"), toolbar_))
    , picker_(new QComboBox(toolbar_))
    , add_(borderlessButton("plus", {}, toolbar_, QStringLiteral("+")))
    , delete_(borderlessButton("minus", {}, toolbar_, QStringLiteral("\u2212")))
    , title_(new QLineEdit(toolbar_))
    , kind_(new QComboBox(toolbar_))
    , send_(new QPushButton(QStringLiteral("Send Message"), toolbar_))
    , body_(new QStackedWidget(this))
    , editor_(new CodeEditor(CodeEditor::Language::plain, body_))
    , empty_(new EmptyStatePanel(QStringLiteral("No Messages"), "text.bubble",
          QStringLiteral("Write messages to send once connected. They\u2019re "
                         "saved with the request."),
          body_))
{
    pickerLabel_->setBuddy(picker_);
    picker_->setAccessibleName(QStringLiteral("Message"));
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    picker_->setContextMenuPolicy(Qt::CustomContextMenu);
    add_->setAccessibleName(QStringLiteral("Add a message"));
    add_->setToolTip(QStringLiteral("Add a message"));
    delete_->setAccessibleName(QStringLiteral("Delete message"));
    delete_->setToolTip(QStringLiteral("Delete this message"));
    title_->setPlaceholderText(QStringLiteral("Title"));
    title_->setAccessibleName(QStringLiteral("Message title"));
    title_->setMinimumWidth(titleMinimum);
    title_->setMaximumWidth(titleMaximum);
    // Entries follow the order of EnumCases::all, which the activated handler and refresh both
    // rely on to turn an index into a kind and back.
    for (const WSMessage::Kind kind : EnumCases<WSMessage::Kind>::all)
        kind_->addItem(MessageList::kindTitle(kind));
    kind_->setAccessibleName(QStringLiteral("Message kind"));
    kind_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    send_->setAutoDefault(false);
    send_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return));
    setPlainToolTip(send_, QStringLiteral("Send this message (Ctrl+Shift+Return)"));
    editor_->setObjectName(QStringLiteral("message"));
    editor_->setLabel(QStringLiteral("Message to send"));
    empty_->setAction(QStringLiteral("Add a Message"), [this] { addMessage(); });
    body_->addWidget(editor_);
    body_->addWidget(empty_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar_);
    layout->addWidget(dividerLine(this));
    layout->addWidget(body_, 1);

    // activated fires for a user's pick only, not for setCurrentIndex, so refresh cannot change
    // the choice by updating the picker.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        const std::vector<WSMessage> messages = binding_.read().messages;
        if (index >= 0 && std::size_t(index) < messages.size())
            chosen_ = messages[std::size_t(index)].id;
        refresh();
    });
    connect(picker_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        QAction* remove = menu.addAction(QStringLiteral("Delete Message"), this, &MessagesEditor::deleteMessage);
        remove->setEnabled(currentIndex().has_value() && !binding_.isReadOnly());
        menu.exec(picker_->mapToGlobal(at));
    });
    connect(add_, &QToolButton::clicked, this, &MessagesEditor::addMessage);
    connect(delete_, &QToolButton::clicked, this, &MessagesEditor::deleteMessage);
    connect(send_, &QPushButton::clicked, this, &MessagesEditor::sendMessage);
    // textEdited is emitted for typing but not for setText, so a refresh that fills the field does
    // not write back to the request.
    connect(title_, &QLineEdit::textEdited, this,
        [this](const QString& text) { editCurrent([&](WSMessage& message) { message.title = utf8(text); }); });
    connect(kind_, &QComboBox::activated, this, [this](int index) {
        const WSMessage::Kind kind = EnumCases<WSMessage::Kind>::all[std::size_t(index)];
        editCurrent([kind](WSMessage& message) { message.kind = kind; });
    });
    connect(editor_, &CodeEditor::textEdited, this,
        [this](const QString& text) { editCurrent([&](WSMessage& message) { message.data = utf8(text); }); });
    connect(&binding, &RequestBinding::changed, this, &MessagesEditor::refresh);
    connect(&session, &SocketSession::changed, this, &MessagesEditor::refresh);
    refresh();
    arrangeToolbar();
}

std::optional<std::size_t> MessagesEditor::currentIndex() const
{
    return MessageList::currentIndex(binding_.read().messages, chosen_);
}

void MessagesEditor::addMessage()
{
    // Filled in by the edit's callback, so it stays empty if the callback does not run, and the
    // callback must have run by the time edit returns.
    std::optional<UUID> added;
    binding_.edit([&](APIRequest& request) { added = MessageList::add(request.messages); });
    // A refused edit (a read-only collection) adds nothing to choose.
    if (added && MessageList::currentIndex(binding_.read().messages, added))
        chosen_ = added;
    refresh();
}

void MessagesEditor::deleteMessage()
{
    const auto index = currentIndex();
    if (!index)
        return;
    // remove picks the successor inside the edit, while the list is at hand; it stays empty when
    // the only message goes, and refresh then shows the empty state.
    std::optional<UUID> next;
    binding_.edit([&](APIRequest& request) { next = MessageList::remove(request.messages, *index); });
    chosen_ = next;
    refresh();
}

void MessagesEditor::sendMessage()
{
    // This method is public and so checks the connection itself instead of relying on the button
    // being disabled. session_ is a QPointer and reads as null once the session is destroyed.
    const auto index = currentIndex();
    if (!index || !session_ || session_->status() != SocketSession::Status::open)
        return;
    session_->send(binding_.read().messages[*index].data);
}

// Applies a change to the current message, if there is one. The index comes from read() but is
// used inside the edit, so both must see the same list of messages.
void MessagesEditor::editCurrent(const std::function<void(WSMessage&)>& change)
{
    const auto index = currentIndex();
    if (!index)
        return;
    binding_.edit([&](APIRequest& request) { change(request.messages[*index]); });
}

void MessagesEditor::refresh()
{
    const std::vector<WSMessage> messages = binding_.read().messages;
    const auto index = MessageList::currentIndex(messages, chosen_);
    {
        // clear and addItems can emit currentIndexChanged while the list is only half rebuilt; the
        // blocker suppresses that for the length of this block.
        const QSignalBlocker quiet(picker_);
        QStringList titles;
        for (const WSMessage& message : messages)
            titles.push_back(MessageList::pickerTitle(message));
        QStringList shown;
        for (int entry = 0; entry < picker_->count(); ++entry)
            shown.push_back(picker_->itemText(entry));
        if (shown != titles) {
            picker_->clear();
            picker_->addItems(titles);
        }
        picker_->setCurrentIndex(index ? int(*index) : -1);
    }
    const bool open = session_ && session_->status() == SocketSession::Status::open;
    const bool writable = !binding_.isReadOnly();
    add_->setEnabled(writable);
    delete_->setEnabled(index.has_value() && writable);
    // Sending needs an open connection and a message but not a writable request, so the messages
    // of a read-only one can still be sent.
    send_->setEnabled(open && index.has_value());
    title_->setVisible(index.has_value());
    kind_->setVisible(index.has_value());
    title_->setReadOnly(!writable);
    kind_->setEnabled(writable);
    editor_->setEditable(writable);
    if (!index) {
        body_->setCurrentWidget(empty_);
        if (auto* action = empty_->actionButton())
            action->setEnabled(writable);
        return;
    }
    const WSMessage& message = messages[*index];
    const QString title = qString(message.title);
    // setText moves the caret to the end, so it is skipped when the text already matches, as it
    // does while the user is typing here.
    if (title_->text() != title)
        title_->setText(title);
    const auto kinds = EnumCases<WSMessage::Kind>::all;
    kind_->setCurrentIndex(int(std::find(kinds.begin(), kinds.end(), message.kind) - kinds.begin()));
    editor_->setLanguage(
        message.kind == WSMessage::Kind::json ? CodeEditor::Language::json : CodeEditor::Language::plain);
    editor_->setText(qString(message.data));
    body_->setCurrentWidget(editor_);
}

void MessagesEditor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrangeToolbar();
}

void MessagesEditor::arrangeToolbar()
{
    const int spacing = std::max(toolbarLayout_->horizontalSpacing(), 6);
    // The side margins of 12 each plus the 8 of the stretching column, 32 in all, before the parts
    // and their spacing are added.
    int wide = 12 + 12 + 8;
    for (QWidget* part : std::initializer_list<QWidget*> { pickerLabel_, picker_, add_, delete_, kind_, send_ })
        wide += part->sizeHint().width() + spacing;
    // The title can shrink, so it counts with its minimum of 110; with a spacing of 6 that adds
    // 116.
    wide += titleMinimum + spacing;
    const bool narrow = width() < wide;
    // The grid is rebuilt only when the narrow state flips, not on each resize. arranged_ forces
    // the first pass, when narrow_ still holds its default of false.
    if (arranged_ && narrow == narrow_)
        return;
    arranged_ = true;
    narrow_ = narrow;
    // A fresh grid: the columns of the other arrangement would linger in the old one.
    delete toolbarLayout_;
    // The widgets remain children of toolbar_ when the old grid is deleted, so they can simply be
    // placed again; a widget takes a new layout only once the previous one is gone.
    toolbarLayout_ = new QGridLayout(toolbar_);
    toolbarLayout_->setContentsMargins(12, 8, 12, 8);
    toolbarLayout_->setVerticalSpacing(6);
    pickerLabel_->setVisible(!narrow);
    if (!narrow) {
        toolbarLayout_->addWidget(pickerLabel_, 0, 0);
        toolbarLayout_->addWidget(picker_, 0, 1);
        toolbarLayout_->addWidget(add_, 0, 2);
        toolbarLayout_->addWidget(delete_, 0, 3);
        toolbarLayout_->addWidget(title_, 0, 4);
        toolbarLayout_->addWidget(kind_, 0, 5);
        toolbarLayout_->setColumnMinimumWidth(6, 8);
        toolbarLayout_->setColumnStretch(6, 1);
        toolbarLayout_->addWidget(send_, 0, 7);
        return;
    }
    toolbarLayout_->addWidget(picker_, 0, 0);
    toolbarLayout_->addWidget(add_, 0, 1);
    toolbarLayout_->addWidget(delete_, 0, 2);
    toolbarLayout_->setColumnMinimumWidth(3, 8);
    toolbarLayout_->setColumnStretch(3, 1);
    toolbarLayout_->addWidget(send_, 0, 4);
    // Title and kind get a layout of their own spanning all five columns, so their widths do not
    // stretch the button columns above.
    auto* second = new QHBoxLayout;
    second->addWidget(title_);
    second->addWidget(kind_);
    second->addStretch(1);
    toolbarLayout_->addLayout(second, 1, 0, 1, 5);
}

} // namespace vellumbry::app
