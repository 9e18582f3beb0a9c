#pragma once

#include "Platform.h"

#include <QObject>
#include <QStringList>

#include <functional>

class QFileDialog;
class QMessageBox;
class QWidget;

namespace vellumbry::app {

// Tells a dialog closed as a window (its close button, or the app closing every window as it
// quits) from one answered with its buttons or keys: made on the dialog, it notes the close.
class CloseWatch : public QObject {
public:
    explicit CloseWatch(QWidget& dialog);
    bool closed() const { return closed_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool closed_ = false;
};

// The model's panels and questions as Qt file dialogs and message boxes, each window-modal over
// the window the user works in and answered in a nested event loop. Main thread only.
class QtDialogs final : public Dialogs {
public:
    // `window` gives the window a panel belongs to when it opens (none: a window of its own).
    explicit QtDialogs(std::function<QWidget*()> window);

    std::optional<std::filesystem::path> chooseFolder(const OpenPanelOptions& options) override;
    std::optional<std::filesystem::path> chooseNewFolder(
        const std::string& name, const std::string& prompt, const std::string& message) override;
    std::optional<std::filesystem::path> chooseFile(const OpenFilePanelOptions& options) override;
    std::optional<std::filesystem::path> chooseSaveFile(const SavePanelOptions& options) override;
    bool confirm(const std::string& message, const std::string& informative, const std::string& confirmButton,
        const std::string& cancelButton) override;
    std::optional<std::size_t> ask(const std::string& message, const std::string& informative,
        const std::vector<std::string>& buttons, std::size_t defaultButton = 0) override;

    // A file panel as the app's panels are made: the sentence saying why it is up (its
    // accessible description) shown in it, and its sizes and dates in the windows' language.
    // Before it is shown.
    static void prepare(QFileDialog& dialog);
    // The texts of a question, shown as written (they name files, folders and collections), the
    // first as its title and as the name a screen reader calls it by.
    static void setTexts(QMessageBox& box, const QString& message, const QString& informative);
    // Room for a paragraph; once the box has its icon and texts, which lay it out anew.
    static void widen(QMessageBox& box);
    // A question about an edit, once its buttons are added: no key answers it by itself (Return
    // and Escape may come from typing as it appears, and Space from a button that has the focus),
    // so it is answered by a button chosen on purpose. The focus rests on its text, which a
    // screen reader then reads; Tab goes on to the buttons.
    static void answeredOnPurpose(QMessageBox& box);
    // The name filters of an open-file panel for these types, the first the one chosen at first.
    static QStringList nameFilters(const std::vector<FileType>& types);

private:
    QWidget* owner() const;

    std::function<QWidget*()> window_;
};

} // namespace vellumbry::app
