#pragma once

#include "Presentations.h"

#include "widgets/ViewRegistry.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>

class QAbstractButton;
class QWidget;

namespace vellumbry::app {

struct AppAlert;

// Shows what the app state asks the main window to present: the sheet, the alert, the question
// whether a collection's scripts may run, the confirmation before a program starts and the
// question where an import goes. One at a time, window-modal over the main window; closing one
// in any way clears what it showed, and the next one in turn appears. Main thread.
class ModalPresenter : public QObject {
    Q_OBJECT
public:
    ModalPresenter(const ViewContext& context, QWidget* window);
    ~ModalPresenter() override;

    // The dialog on screen, if any.
    QDialog* dialog() const { return dialog_; }
    const std::optional<ShownPresentation>& shown() const { return shown_; }

    // The title a sheet's stand-in shows while no area has registered the sheet's view.
    static QString sheetName(const Sheet& sheet);

private:
    void update();
    PendingPresentations pending() const;
    // A sheet for a collection that is no longer open has nothing to show.
    bool sheetIsPresentable(const Sheet& sheet) const;
    void present(const ShownPresentation& presentation);
    // Takes the dialog away without answering it: the state no longer holds what it shows.
    void withdraw();
    // Shows the dialog; when the user closes it, `answer` gets the button chosen (none: closed
    // otherwise) and the next presentation takes its turn.
    void open(QDialog* dialog, std::function<void(QAbstractButton*)> answer);

    QDialog* makeSheet(const Sheet& sheet);
    QDialog* makeAlert(const AppAlert& alert);
    QDialog* makeScriptsQuestion();
    QDialog* makeLaunchConfirmation();
    QDialog* makeImportQuestion();

    ViewContext context_;
    QWidget* window_;
    std::optional<ShownPresentation> shown_;
    QPointer<QDialog> dialog_;
    // The questions whose values carry no identity of their own count their changes instead.
    std::uint64_t scriptsGeneration_ = 0;
    std::uint64_t launchGeneration_ = 0;
    std::uint64_t importGeneration_ = 0;
    bool updating_ = false;
    bool updateAgain_ = false;
    // The dialog just closed left its question unanswered.
    bool askAgain_ = false;
};

} // namespace vellumbry::app
