#pragma once

#include "MenuRow.h"

#include "AppModel.h"

#include <QPointer>
#include <QString>

#include <functional>

class QLabel;

namespace vellumbry::app {

class RunState;
class Spinner;

// One recent send in the tray panel: the request's method, its name over its collection's,
// an optional shortcut text, and the status, a spinner while the request runs. The status
// follows the request's live run first and falls back to what the history recorded.
class RecentRow : public MenuRowStyle {
    Q_OBJECT
public:
    RecentRow(AppModel::RecentSend item, RunState& state, const QString& shortcut, QWidget* parent = nullptr);

    const AppModel::RecentSend& item() const { return item_; }
    QString statusText() const;
    // Whether the status is drawn as failed, in the DELETE colour.
    bool statusFailed() const;
    std::optional<std::int64_t> statusCode() const;
    bool showsSpinner() const;
    QString shortcut() const;

private:
    void updateStatus();

    AppModel::RecentSend item_;
    QPointer<RunState> state_;
    QLabel* method_;
    QLabel* name_;
    QLabel* collection_;
    QLabel* shortcut_;
    QLabel* status_;
    Spinner* spinner_;
};

// A small turning arc for work in progress.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget* parent = nullptr);
    QSize sizeHint() const override { return { 14, 14 }; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int angle_ = 0;
    int timer_ = 0;
    void timerEvent(QTimerEvent* event) override;
};

} // namespace vellumbry::app
