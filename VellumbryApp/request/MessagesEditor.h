#pragma once

#include "model/WSMessage.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace vellumbry::app {

class CodeEditor;
class EmptyStatePanel;
class RequestBinding;
class SocketSession;

// The Messages tab of a WebSocket request: the saved messages, one at a time, with a toolbar to pick, add, delete,
// rename and type one and to send it over the open connection (Ctrl+Shift+Return), and the message's text below. The
// message picked is this view's own choice; which message is shown first is the request's. A message goes out exactly
// as written, {{names}} and all.
class MessagesEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int titleMinimum = 110;
    static constexpr int titleMaximum = 200;

    MessagesEditor(RequestBinding& binding, SocketSession& session, QWidget* parent = nullptr);

    std::optional<std::size_t> currentIndex() const;
    void addMessage();
    void deleteMessage();
    void sendMessage();

    QComboBox* picker() const { return picker_; }
    QToolButton* addButton() const { return add_; }
    QToolButton* deleteButton() const { return delete_; }
    QLineEdit* titleField() const { return title_; }
    QComboBox* kindPicker() const { return kind_; }
    QPushButton* sendButton() const { return send_; }
    CodeEditor* messageEditor() const { return editor_; }
    EmptyStatePanel* emptyState() const { return empty_; }
    // Whether the toolbar takes two rows for want of width.
    bool isNarrow() const { return narrow_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void arrangeToolbar();
    void editCurrent(const std::function<void(struct WSMessage&)>& change);

    RequestBinding& binding_;
    QPointer<SocketSession> session_;
    std::optional<UUID> chosen_;
    QWidget* toolbar_;
    QGridLayout* toolbarLayout_;
    QLabel* pickerLabel_;
    QComboBox* picker_;
    QToolButton* add_;
    QToolButton* delete_;
    QLineEdit* title_;
    QComboBox* kind_;
    QPushButton* send_;
    QStackedWidget* body_;
    CodeEditor* editor_;
    EmptyStatePanel* empty_;
    bool narrow_ = false;
    bool arranged_ = false;
};

} // namespace vellumbry::app
