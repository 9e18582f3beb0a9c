#pragma once

#include "request/URLFocus.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace vellumbry::app {

class RequestBinding;
class RunState;
class SocketSession;
struct ViewContext;

// The row above the request tabs: the method menu (the "WS" label, or the MCP transport menu),
// the address field (the URL, or a local MCP server's program) and the action button (Send or
// Cancel, Connect or Disconnect, or the MCP connect button). Return in the field sends; the
// field takes the keyboard focus for "Go to URL" and when a request has just been added, never
// merely because its request was selected: a user arrowing through the tree stays in the tree.
// "Go to URL" on the request shown selects the whole address, so typing replaces it; a request
// that has just appeared (new, duplicated, from a link) takes the keys at the end of its address.
class URLBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int methodWidth = 86;
    static constexpr int socketLabelWidth = 70;

    URLBar(const ViewContext& context, RequestBinding& binding, std::shared_ptr<URLFocus> focus, QWidget* parent);

    QLineEdit* addressField() const { return address_; }
    // The method menu of HTTP and GraphQL requests; none for the other kinds.
    QToolButton* methodButton() const { return method_; }
    // Send/Cancel or Connect/Disconnect; none for MCP requests, whose button is the MCP views'.
    QPushButton* actionButton() const { return action_; }

    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void followFocusRequests();
    bool showsSelectedRequest() const;
    void answerFocusLater();
    void takeFocus();
    void showAction();
    void act();

    RequestBinding& binding_;
    std::shared_ptr<URLFocus> focus_;
    QToolButton* method_ = nullptr;
    QLineEdit* address_;
    QPushButton* action_ = nullptr;
    QPointer<RunState> run_;
    QPointer<SocketSession> socket_;
    bool focusPending_ = false;
    // The pending focus request came while this bar was on screen: the user's "Go to URL".
    bool selectsAddress_ = false;
};

} // namespace vellumbry::app
