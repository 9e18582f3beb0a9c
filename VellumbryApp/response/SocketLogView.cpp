/*
 * Shows a socket session as a status bar over one of three bodies, and tells screen readers what
 * is new. Each change of the session runs follow(), which refreshes the bar, announces a new error
 * and new events, and then either updates the log in place or swaps the body. Received messages
 * wait on a timer and are told together, while a connection or a close first flushes those still
 * waiting.
 */
#include "response/SocketLogView.h"

#include "response/ErrorView.h"
#include "response/ResponseLists.h"
#include "response/ViewParts.h"

#include "AppModel.h"
#include "SocketSession.h"
#include "widgets/EmptyStatePanel.h"
#include "widgets/PlainText.h"
#include "widgets/ThemeTint.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace vellumbry::app {

namespace {

constexpr int dotSize = 9;
// How long messages received are gathered before they are told, from the first of them.
constexpr std::chrono::milliseconds gatherFor { 300 };

QPixmap dot(const QColor& colour, qreal ratio)
{
    // The pixmap is sized in device pixels but drawn in logical ones: at a ratio of 2 it has 18 by
    // 18 pixels and still shows 9 wide.
    QPixmap pixmap(QSize(dotSize, dotSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(0, 0, dotSize, dotSize));
    return pixmap;
}

} // namespace

SocketLogView::SocketLogView(AppModel& model, SocketSession& session, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , session_(&session)
    , statusBar_(new QWidget(this))
    , dot_(new QLabel(statusBar_))
    , status_(plainLabel({}, statusBar_))
    , clear_(new QPushButton(QStringLiteral("Clear"), statusBar_))
    , gathering_(new QTimer(this))
{
    gathering_->setSingleShot(true);
    gathering_->setInterval(gatherFor);
    connect(gathering_, &QTimer::timeout, this, &SocketLogView::tellReceived);
    auto* bar = new QHBoxLayout(statusBar_);
    bar->setContentsMargins(12, 8, 12, 8);
    dot_->setFixedSize(dotSize, dotSize);
    bar->addWidget(dot_);
    bar->addWidget(status_);
    bar->addStretch(1);
    bar->addWidget(clear_);
    connect(clear_, &QPushButton::clicked, this, [this] {
        if (session_)
            session_->clearEvents();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(statusBar_);
    layout->addWidget(partDivider(this));

    connect(session_, &SocketSession::changed, this, &SocketLogView::follow);
    // Both marks are set before the first follow(), which would otherwise announce the errors and
    // events that are already there.
    toldError_ = session.error();
    toldEvents_ = session.events().size();
    follow();
}

QString SocketLogView::statusText() const
{
    return status_->text();
}

void SocketLogView::follow()
{
    if (!session_)
        return;
    const SocketSession& session = *session_;
    const SocketSession::Status status = session.status();
    status_->setText(socketStatusText(status));
    followPalette(dot_, "socket-status", [this, status](const QPalette& palette) {
        dot_->setPixmap(dot(socketStatusColor(status).resolve(palette), dot_->devicePixelRatioF()));
    });
    statusBar_->setAccessibleName(socketStatusText(status));
    clear_->setEnabled(!session.events().empty());

    // A new error is told to screen readers as it comes; one shown already when the view was made
    // is not news.
    if (session.error() != toldError_) {
        // Kept also when the error goes away, so that the same error coming back later is
        // announced again.
        toldError_ = session.error();
        if (toldError_)
            model_.announce(*toldError_);
    }

    // Must come before the body is compared, since that returns early when the body stays the
    // same.
    tellEvents();

    const SocketLogBody body = socketLogBody(session);
    // Only an error that is the body counts here; one that comes while the log shows must not
    // rebuild the log.
    const std::optional<std::string> error = body == SocketLogBody::error ? session.error() : std::nullopt;
    if (shownBody_ == body && shownError_ == error) {
        if (body == SocketLogBody::log)
            log_->setEvents(session.events());
        return;
    }
    shownBody_ = body;
    shownError_ = error;
    // makeBody() sets only the pointer of the body it makes, so the other two stay null and none
    // points to the body being replaced.
    log_ = nullptr;
    error_ = nullptr;
    prompt_ = nullptr;
    QWidget* next = makeBody(body);
    if (body_) {
        // replaceWidget() hands back the old layout item, which is then ours to delete.
        delete layout()->replaceWidget(body_, next);
        body_->hide();
        // The change may have begun with a click inside the old body, such as the prompt's
        // Connect, so it is deleted only once control is back in the event loop.
        body_->deleteLater();
    } else {
        static_cast<QVBoxLayout*>(layout())->addWidget(next, 1);
    }
    body_ = next;
}

void SocketLogView::tellEvents()
{
    const std::vector<WSEvent>& events = session_->events();
    // Cleared: what comes next is news.
    if (events.size() < toldEvents_)
        toldEvents_ = 0;
    // toldEvents_ is the index of the next event to tell: at 3 with five events, those at 3 and 4
    // are told. A call without new events does nothing.
    for (; toldEvents_ < events.size(); ++toldEvents_) {
        const WSEvent& event = events[toldEvents_];
        switch (event.kind) {
        case WSEvent::Kind::received:
            ++receivedUntold_;
            lastReceived_ = event.text;
            // A running timer is not started again, or a steady stream of messages would put off
            // the announcement for as long as it lasted.
            if (!gathering_->isActive())
                gathering_->start();
            break;
        case WSEvent::Kind::connected:
            // Messages that came before this event are told before it, which keeps the
            // announcements in the log's order.
            tellReceived();
            model_.announce(connectedSentence(event, session_->url()).toStdString());
            break;
        case WSEvent::Kind::closed:
            tellReceived();
            model_.announce(event.text);
            break;
        case WSEvent::Kind::sent:
        case WSEvent::Kind::error:
            break;
        }
    }
}

void SocketLogView::tellReceived()
{
    // Also reached before the timer has run out; stopping it gives the next message a full wait of
    // its own.
    gathering_->stop();
    if (receivedUntold_ == 0)
        return;
    model_.announce(receivedSentence(receivedUntold_, lastReceived_).toStdString());
    receivedUntold_ = 0;
    lastReceived_.clear();
}

QWidget* SocketLogView::makeBody(SocketLogBody body)
{
    switch (body) {
    case SocketLogBody::log:
        log_ = new SocketEventList(model_, this);
        log_->setEvents(session_->events());
        return log_;
    case SocketLogBody::error:
        // The error must be set here: follow() asks for this body only when socketLogBody() has
        // found one.
        error_ = new ErrorView(*session_->error(), this);
        return error_;
    case SocketLogBody::empty:
        break;
    }
    prompt_ = new EmptyStatePanel(QStringLiteral("Not Connected"), "point.3.connected.trianglepath.dotted",
        QStringLiteral("Connect (Ctrl+Return), then send messages from the left."), this);
    prompt_->setAction(QStringLiteral("Connect"), [this] { model_.sendSelected(); });
    return prompt_;
}

} // namespace vellumbry::app
