#pragma once

#include <QObject>

class QSocketNotifier;

namespace vellumbry::app {

// Turns SIGTERM, SIGINT and SIGHUP into a request to quit on the main thread, so that the app
// ends as it does from its menu: pending edits saved, the history written, status 0. One at a
// time per process; the signals' former handling comes back when it goes.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

signals:
    void quitRequested();

private:
    int pipe_[2] = { -1, -1 };
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace vellumbry::app
