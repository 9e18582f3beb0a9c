#pragma once

#include "pipeline/HistoryEntry.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace vellumbry::app {

class AppModel;
class ElidedLabel;
class EmptyStatePanel;
class ErrorView;
class ResponseContent;

// A history entry in the detail area: what was sent and when, in which collection and
// environment, and what came back, shown as a live response is, rebuilt from what the history
// keeps. "Open Request" brings the stored request back into a collection. While shown, the window
// is titled with the request's name. Read-only; main thread only.
class HistoryDetail : public QWidget {
    Q_OBJECT
public:
    HistoryDetail(AppModel& model, HistoryEntry entry, QWidget* parent = nullptr);

    QLabel* methodLabel() const { return method_; }
    ElidedLabel* urlLabel() const { return url_; }
    QLabel* contextLine() const { return context_; }
    QPushButton* openRequestButton() const { return openRequest_; }
    // The outcome; one of the three is present.
    ResponseContent* responseContent() const { return response_; }
    ErrorView* errorView() const { return error_; }
    EmptyStatePanel* nothingPanel() const { return nothing_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void giveTitleBack();

    AppModel& model_;
    const HistoryEntry entry_;
    QLabel* method_;
    ElidedLabel* url_;
    QPushButton* openRequest_;
    QLabel* context_;
    ResponseContent* response_ = nullptr;
    ErrorView* error_ = nullptr;
    EmptyStatePanel* nothing_ = nullptr;
    // The window's title before this detail named it, given back when it goes.
    QPointer<QWidget> titledWindow_;
    QString previousTitle_;
};

} // namespace vellumbry::app
