#pragma once

#include "PaginationForm.h"
#include "PaginationProgress.h"

#include "tools/PaginationResult.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;

namespace vellumbry {
struct APIRequest;
}

namespace vellumbry::app {

class AppModel;
class Dialogs;
class PaginationRun;
class RateLimitBadge;
class Workspace;

// The Fetch All Pages sheet: one HTTP request of an open collection followed page by page, with
// the paging options, the progress of the run (its waits and the server's rate limit), why it
// stopped, and the pages exported as one JSON or CSV file through a save panel. Nothing it does
// changes the collection, the request or the history. All of its state lives on the main
// thread and only while it is shown; the run reports to it through PaginationRun.
class PaginationView : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 600;

    // `dialogs` gives the save panel of the export; `dismiss` closes the sheet.
    PaginationView(AppModel& model, Workspace& workspace, std::string requestID, std::shared_ptr<Dialogs> dialogs,
        std::function<void()> dismiss, QWidget* parent = nullptr);
    // Closing the sheet, by any means, cancels its run.
    ~PaginationView() override;

    const PaginationForm& form() const { return form_; }
    const PaginationProgress& progress() const { return progress_; }
    const std::optional<PaginationResult>& result() const { return result_; }
    const std::optional<QString>& error() const { return error_; }
    const std::optional<QString>& exported() const { return exported_; }
    bool isRunning() const { return task_ != nullptr; }
    bool isPreparing() const { return preparing_; }

    // Prepares the request as a send would and starts a run; the Fetch button.
    void start();
    // The Cancel button: the run stops at once and its pages so far become the result.
    void cancel();
    // Encodes the pages, asks where to save them and writes the file atomically.
    void exportPages(bool csv);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    const APIRequest* request() const;
    void buildForm(QGridLayout* grid);
    void showForm();
    void handle(const PaginationEvent& event);
    void finish(PaginationResult result);
    void showProgress();
    void showWaiting();
    void showResult();
    void showError();
    void showExported();
    void showButtons();
    void showRequest();
    void fitWindow();

    AppModel& model_;
    QPointer<Workspace> workspace_;
    std::string requestID_;
    std::shared_ptr<Dialogs> dialogs_;
    std::function<void()> dismiss_;

    PaginationForm form_;
    std::unique_ptr<PaginationRun> task_;
    bool preparing_ = false;
    bool fitPending_ = false;
    PaginationProgress progress_;
    std::optional<PaginationResult> result_;
    // The items path the result's pages were counted at.
    std::string runItemsPath_;
    std::optional<QString> error_;
    // Where the last export went.
    std::optional<QString> exported_;

    QLabel* header_;
    QWidget* formBox_;
    QComboBox* modePicker_;
    QLabel* nextPathLabel_;
    QLineEdit* nextPath_;
    QLabel* parameterLabel_;
    QLineEdit* parameter_;
    QLabel* firstPageLabel_;
    QSpinBox* firstPage_;
    QLabel* pageSizeLabel_;
    QSpinBox* pageSize_;
    QLineEdit* itemsPath_;
    QSlider* maxPages_;
    QLabel* maxPagesValue_;
    QComboBox* timeLimit_;

    QWidget* progressBox_;
    QLabel* progressLabel_;
    QProgressBar* progressBar_;
    QWidget* waitingRow_;
    QLabel* waitingText_;
    QTimer* waitingTicks_;
    RateLimitBadge* badge_ = nullptr;

    QLabel* errorLine_;
    QLabel* exportedLine_;
    QWidget* resultBox_;
    QLabel* stopSymbol_;
    QLabel* stopMessage_;
    QLabel* summary_;

    QPushButton* exportJSON_;
    QPushButton* exportCSV_;
    QPushButton* cancel_;
    QPushButton* done_;
    QPushButton* fetch_;
};

} // namespace vellumbry::app
