#include "QtDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

namespace vellumbry::app {

namespace {

QString qt(const std::string& text)
{
    return QString::fromStdString(text);
}

std::filesystem::path path(const QString& file)
{
    return std::filesystem::path(file.toStdString());
}

// A panel over the owner, so that it cannot be lost behind the window it asks for.
void makeWindowModal(QDialog& dialog, QWidget* owner)
{
    dialog.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
}

std::optional<std::filesystem::path> runFileDialog(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return path(dialog.selectedFiles().constFirst());
}

void startIn(QFileDialog& dialog, const std::optional<std::filesystem::path>& folder)
{
    if (folder)
        dialog.setDirectory(QString::fromStdString(folder->string()));
}

// A message box whose texts are shown as written: they name files, folders and collections.
void setPlainTexts(QMessageBox& box, const std::string& message, const std::string& informative)
{
    box.setTextFormat(Qt::PlainText);
    box.setText(qt(message));
    box.setInformativeText(qt(informative));
}

} // namespace

QtDialogs::QtDialogs(std::function<QWidget*()> window)
    : window_(std::move(window))
{
}

QWidget* QtDialogs::owner() const
{
    // A panel asked for from inside a sheet belongs to the sheet, not behind it.
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return window_ ? window_() : nullptr;
}

std::optional<std::filesystem::path> QtDialogs::chooseFolder(const OpenPanelOptions& options)
{
    QWidget* parent = owner();
    QFileDialog dialog(parent, qt(options.message));
    makeWindowModal(dialog, parent);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setOption(QFileDialog::ReadOnly, !options.canCreateFolders);
    dialog.setLabelText(QFileDialog::Accept, qt(options.prompt));
    startIn(dialog, options.startingFolder);
    return runFileDialog(dialog);
}

std::optional<std::filesystem::path> QtDialogs::chooseNewFolder(
    const std::string& name, const std::string& prompt, const std::string& message)
{
    QWidget* parent = owner();
    QFileDialog dialog(parent, qt(message));
    makeWindowModal(dialog, parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The model checks the named folder itself; a folder is not a file to be replaced.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setLabelText(QFileDialog::Accept, qt(prompt));
    dialog.selectFile(qt(name));
    return runFileDialog(dialog);
}

QStringList QtDialogs::nameFilters(const std::vector<FileType>& types)
{
    const auto has = [&](FileType type) { return std::find(types.begin(), types.end(), type) != types.end(); };
    const QString everything = QStringLiteral("All files (*)");
    if (types.empty())
        return { everything };
    QStringList patterns;
    QStringList names;
    if (has(FileType::json)) {
        patterns << QStringLiteral("*.json");
        names << QStringLiteral("JSON");
    }
    if (has(FileType::yaml)) {
        patterns << QStringLiteral("*.yml") << QStringLiteral("*.yaml");
        names << QStringLiteral("YAML");
    }
    QStringList filters;
    if (!patterns.isEmpty())
        filters << QStringLiteral("%1 files (%2)").arg(names.join(QStringLiteral(" or ")), patterns.join(' '));
    if (has(FileType::anyData) || filters.isEmpty())
        filters << everything;
    return filters;
}

std::optional<std::filesystem::path> QtDialogs::chooseFile(const OpenFilePanelOptions& options)
{
    QWidget* parent = owner();
    QFileDialog dialog(parent, qt(options.message));
    makeWindowModal(dialog, parent);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(nameFilters(options.allowedTypes));
    if (!options.prompt.empty())
        dialog.setLabelText(QFileDialog::Accept, qt(options.prompt));
    startIn(dialog, options.startingFolder);
    return runFileDialog(dialog);
}

std::optional<std::filesystem::path> QtDialogs::chooseSaveFile(const SavePanelOptions& options)
{
    QWidget* parent = owner();
    QFileDialog dialog(parent, qt(options.message));
    makeWindowModal(dialog, parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!options.defaultExtension.empty()) {
        dialog.setDefaultSuffix(qt(options.defaultExtension));
        dialog.setNameFilters(
            { QStringLiteral("*.%1").arg(qt(options.defaultExtension)), QStringLiteral("All files (*)") });
    }
    if (!options.prompt.empty())
        dialog.setLabelText(QFileDialog::Accept, qt(options.prompt));
    startIn(dialog, options.startingFolder);
    if (!options.suggestedName.empty())
        dialog.selectFile(qt(options.suggestedName));
    return runFileDialog(dialog);
}

bool QtDialogs::confirm(const std::string& message, const std::string& informative, const std::string& confirmButton,
    const std::string& cancelButton)
{
    QWidget* parent = owner();
    QMessageBox box(parent);
    makeWindowModal(box, parent);
    setPlainTexts(box, message, informative);
    QPushButton* confirming = box.addButton(qt(confirmButton), QMessageBox::AcceptRole);
    QPushButton* cancelling = box.addButton(qt(cancelButton), QMessageBox::RejectRole);
    box.setDefaultButton(confirming);
    box.setEscapeButton(cancelling);
    box.exec();
    return box.clickedButton() == confirming;
}

std::optional<std::size_t> QtDialogs::ask(
    const std::string& message, const std::string& informative, const std::vector<std::string>& buttons)
{
    QWidget* parent = owner();
    QMessageBox box(parent);
    makeWindowModal(box, parent);
    setPlainTexts(box, message, informative);
    std::vector<QPointer<QAbstractButton>> made;
    for (const std::string& title : buttons) {
        // Escape answers as "Cancel" does; without one it leaves the question up.
        const bool cancels = title == "Cancel" && !made.empty();
        QPushButton* button = box.addButton(qt(title),
            made.empty()  ? QMessageBox::AcceptRole
                : cancels ? QMessageBox::RejectRole
                          : QMessageBox::ActionRole);
        if (cancels)
            box.setEscapeButton(button);
        made.emplace_back(button);
    }
    if (!made.empty())
        box.setDefaultButton(qobject_cast<QPushButton*>(made.front().data()));
    box.exec();
    const auto chosen = std::find(made.begin(), made.end(), box.clickedButton());
    if (!box.clickedButton() || chosen == made.end())
        return std::nullopt;
    return static_cast<std::size_t>(chosen - made.begin());
}

} // namespace vellumbry::app
