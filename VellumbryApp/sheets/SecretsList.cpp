/*
 * Shows a workspace's stored secrets as editable rows, with a line below for adding one. The store
 * is the source of the list: read() throws the rows away and builds them anew from it, and add()
 * and remove() write to it and then call read(). An edit in a row is written straight away without
 * a rebuild, so the field being typed in survives. Store calls that throw SecretStoreError end up
 * in the one error line, which read() can fill but doesn't clear.
 */
#include "SecretsList.h"

#include "SheetStyle.h"
#include "TextTrimming.h"

#include "AppModel.h"

#include "widgets/Icons.h"
#include "widgets/PlainText.h"
#include "widgets/RevealableSecureField.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vellumbry::app {

namespace {

QString keyringProblem(const SecretStoreError& error)
{
    return QStringLiteral("Your keyring didn\u2019t answer: ") + qString(error.what());
}

} // namespace

SecretsList::SecretsList(AppModel& model, Workspace& workspace, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , workspace_(workspace)
{
    setObjectName(QStringLiteral("secrets"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);
    layout->addWidget(secondaryLabel(
        QStringLiteral("Values for {{variables}}, kept in your keyring on this computer and never written to the "
                       "collection\u2019s files. Tokens you type into auth fields land here too."),
        TextStyle::callout, content));
    auto* rowsBox = new QWidget(content);
    rows_ = new QVBoxLayout(rowsBox);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(8);
    layout->addWidget(rowsBox);
    layout->addWidget(divider(content));

    auto* addRow = new QHBoxLayout;
    newName_ = new QLineEdit(content);
    newName_->setObjectName(QStringLiteral("newName"));
    newName_->setPlaceholderText(QStringLiteral("Name"));
    newName_->setAccessibleName(QStringLiteral("New secret name"));
    newName_->setFixedWidth(200);
    addRow->addWidget(newName_);
    newValue_ = new RevealableSecureField(QStringLiteral("Value"), QStringLiteral("value"), content);
    newValue_->setObjectName(QStringLiteral("newValue"));
    newValue_->setLabel(QStringLiteral("New secret value"));
    addRow->addWidget(newValue_, 1);
    add_ = new QPushButton(QStringLiteral("Add"), content);
    add_->setObjectName(QStringLiteral("addSecret"));
    // In a dialog, an auto-default button would be pressed by Return in a field.
    add_->setAutoDefault(false);
    addRow->addWidget(add_);
    layout->addLayout(addRow);
    error_ = app::errorLine(content);
    layout->addWidget(error_);
    layout->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    // The same test as in add(), which checks again because it can also be called directly.
    const auto follow = [this] { add_->setEnabled(!trimmedHorizontally(newName_->text()).isEmpty()); };
    connect(newName_, &QLineEdit::textChanged, this, follow);
    connect(add_, &QPushButton::clicked, this, &SecretsList::add);
    follow();
    read();
}

std::string SecretsList::scope() const
{
    return workspace_.secretID();
}

// Deletes the row widgets at once, so it must not run inside a signal sent by one of them.
void SecretsList::read()
{
    // A layout item doesn't own its widget, so both are deleted; the widget takes its children and
    // their connections with it.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Rows and names are dropped before the store is asked, so a failure here leaves an empty list
    // with the error line, not an outdated one.
    names_.clear();
    try {
        names_ = model_.secrets().names(scope());
    } catch (const SecretStoreError& error) {
        showError(error_, keyringProblem(error));
        return;
    }
    for (const std::string& name : names_) {
        // The object name is what valueField() searches for. Adding the row to the layout later
        // moves it from this widget into the rows' box.
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("secret:") + qString(name));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(QStringLiteral("{{") + qString(name) + QStringLiteral("}}"), row);
        // A name that looks like markup must show as typed, not be rendered as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setFont(monospacedFont());
        label->setFixedWidth(200);
        layout->addWidget(label);
        auto* value = new RevealableSecureField(QStringLiteral("Value"), QStringLiteral("value"), row);
        value->setObjectName(QStringLiteral("value"));
        value->setLabel(QStringLiteral("Value for ") + qString(name));
        try {
            // A name without a value shows an empty field. A failure does too, with the error line
            // filled, and the remaining rows are still built.
            value->setText(qString(model_.secrets().get(name, scope()).value_or("")));
        } catch (const SecretStoreError& error) {
            showError(error_, keyringProblem(error));
        }
        // Connected after setText, so filling in the stored value can't cause a write. The name is
        // captured by copy because the loop's reference points into names_, which the next read()
        // clears. An emptied field sends an empty string, not the std::nullopt that remove()
        // sends.
        connect(value, &RevealableSecureField::textEdited, this, [this, name](const QString& text) {
            try {
                model_.secrets().set(utf8(text), name, scope());
                showError(error_, QString());
            } catch (const SecretStoreError& error) {
                showError(error_, keyringProblem(error));
            }
        });
        layout->addWidget(value, 1);
        auto* remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("delete"));
        remove->setAutoRaise(true);
        remove->setIcon(symbolIcon("minus.circle"));
        remove->setAccessibleName(QStringLiteral("Delete secret ") + qString(name));
        remove->setToolTip(QStringLiteral("Delete secret ") + qString(name));
        // The list is rebuilt after the delete; it runs once this click is over.
        connect(remove, &QToolButton::clicked, this, [this, name] {
            // Called directly, remove() would reach read() and delete this button while its
            // clicked signal is still being sent. With the list as receiver, the queued call is
            // dropped if the list is destroyed first.
            QMetaObject::invokeMethod(
                this, [this, name] { this->remove(name); }, Qt::QueuedConnection);
        });
        layout->addWidget(remove);
        rows_->addWidget(row);
    }
}

// Every row calls its field "value", so the row is found first and the field within it. Gives null
// for a name that isn't listed.
RevealableSecureField* SecretsList::valueField(const std::string& name) const
{
    auto* row = findChild<QWidget*>(QStringLiteral("secret:") + qString(name));
    return row ? row->findChild<RevealableSecureField*>(QStringLiteral("value")) : nullptr;
}

void SecretsList::add()
{
    // The name is trimmed, the value is stored exactly as typed.
    const QString name = trimmedHorizontally(newName_->text());
    if (name.isEmpty())
        return;
    try {
        model_.secrets().set(utf8(newValue_->text()), utf8(name), scope());
    } catch (const SecretStoreError& error) {
        showError(error_, keyringProblem(error));
        return;
    }
    // Cleared before read(), so that a failure while reading stays visible.
    showError(error_, QString());
    newName_->clear();
    newValue_->setText(QString());
    read();
}

// The name may be a reference into names(), which read() clears, so it must not be used after that
// call.
void SecretsList::remove(const std::string& name)
{
    try {
        model_.secrets().set(std::nullopt, name, scope());
    } catch (const SecretStoreError& error) {
        showError(error_, keyringProblem(error));
        return;
    }
    showError(error_, QString());
    read();
}

} // namespace vellumbry::app
