#pragma once

#include "tools/LoadBurst.h"

#include "AppModel.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;

namespace vellumbry::app {

class BurstResultsPanel;
class ElidedLabel;
class Mailbox;

// Quick Load Burst: the sheet that sends one request many times, a few at a time, and shows the
// latencies and the spread of answers. It prepares the request once as a send would, asks
// before sending (naming the server and whether it is on this computer or the local network),
// runs the burst on the app's HTTP client off the main thread and shows its progress and
// summary. Nothing of a burst is kept: no history, no response, no file.
//
// Main thread only. The burst's sends run on the app's HTTP client, off the main thread; its
// progress and its summary come back only through the view's mailbox, so nothing of the view is
// touched from there. Closing the sheet in any way cancels a running burst.
class BurstView : public QWidget {
    Q_OBJECT
public:
    BurstView(AppModel& model, Workspace& workspace, std::string requestID, std::function<void()> dismiss,
        QWidget* parent = nullptr);
    ~BurstView() override;

    // The request count and concurrency the sliders stand for, as the burst will apply them.
    Burst::Bounds clamped() const;

    // "Start…" and "Run Again…": prepares the request; a prepared one is asked about first.
    void prepare();
    // Sends the prepared request as a burst of the present count and concurrency.
    void start(PreparedRequest request);
    // "Cancel Burst": no further send starts; the summary of what finished follows.
    void cancel();
    // "Copy Results": the summary's report, alone, on the clipboard.
    void copyResults();

    bool isRunning() const { return task_.has_value(); }
    int done() const { return done_; }
    const std::optional<BurstSummary>& summary() const { return summary_; }
    const std::optional<std::string>& error() const { return error_; }
    // The question asked before a burst; none while it is not shown.
    QMessageBox* confirmation() const { return confirmation_; }

    QSlider* countSlider() const { return countSlider_; }
    QSlider* concurrencySlider() const { return concurrencySlider_; }
    QLabel* countValue() const { return countValue_; }
    QLabel* concurrencyValue() const { return concurrencyValue_; }
    ElidedLabel* requestLine() const { return requestLine_; }
    QProgressBar* progressBar() const { return progressBar_; }
    QLabel* errorLabel() const { return errorLabel_; }
    BurstResultsPanel* results() const { return results_; }
    QPushButton* startButton() const { return startButton_; }
    QPushButton* doneButton() const { return doneButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QPushButton* copyButton() const { return copyButton_; }

protected:
    // Escape on the sheet does not close it while a burst runs; hiding the sheet cancels one.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Task {
        std::uint64_t run;
        CancelToken cancel;
    };

    const APIRequest* request() const;
    void build();
    void refresh();
    void refreshProgress();
    void fitSheet();
    void snapCount(int value);
    void askToSend(PreparedRequest request);
    void closeConfirmation();
    void showProgress(std::uint64_t run, int finished);
    void finished(std::uint64_t run, BurstSummary summary);

    AppModel& model_;
    QPointer<Workspace> workspace_;
    const std::string requestID_;
    const std::function<void()> dismiss_;
    // Hands the burst's progress and summary from its threads to this view; closed when the
    // view goes, after which nothing more arrives.
    const std::shared_ptr<Mailbox> mailbox_;

    std::optional<PreparedRequest> pending_; // waiting for the answer to the confirmation
    std::optional<Task> task_; // the running burst
    std::uint64_t runs_ = 0; // numbers the bursts, so that a late word of an earlier one is ignored
    int done_ = 0;
    std::optional<BurstSummary> summary_;
    std::optional<std::string> error_;

    QPointer<QWidget> watchedWindow_;
    QPointer<QMessageBox> confirmation_;
    ElidedLabel* requestLine_ = nullptr;
    QSlider* countSlider_ = nullptr;
    QSlider* concurrencySlider_ = nullptr;
    QLabel* countValue_ = nullptr;
    QLabel* concurrencyValue_ = nullptr;
    QWidget* grid_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    BurstResultsPanel* results_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* doneButton_ = nullptr;
    QPushButton* startButton_ = nullptr;
};

} // namespace vellumbry::app
