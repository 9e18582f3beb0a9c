#include "QtDialogs.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>

#include <algorithm>
#include <vector>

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

// A panel's message says why it is up ("Another app asked Vellumbry to open …"): besides the
// title, which a window manager may cut short, Qt's own panel shows it above its fields.
void showMessage(QFileDialog& dialog, const QString& message)
{
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (!grid || message.isEmpty())
        return;
    struct Placed {
        QLayoutItem* item;
        int row, column, rows, columns;
    };
    std::vector<Placed> placed;
    while (grid->count() > 0) {
        Placed next {};
        grid->getItemPosition(0, &next.row, &next.column, &next.rows, &next.columns);
        next.item = grid->takeAt(0);
        placed.push_back(next);
    }
    auto* label = new QLabel(message, &dialog);
    label->setObjectName(QStringLiteral("message"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    grid->addWidget(label, 0, 0, 1, -1);
    for (const Placed& item : placed)
        grid->addItem(item.item, item.row + 1, item.column, item.rows, item.columns);
}

// Qt's own panel writes its files' sizes and dates as the desktop's locale has them (it asks the
// system's, not the app's), beside its English texts; these columns are written here in the
// windows' language, as Qt writes them on an English desktop.
class FileColumnsInTextLanguage final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files)
            return QIdentityProxyModel::data(index, role);
        const QModelIndex file = mapToSource(index);
        // The columns of QFileSystemModel: name, size, type, date modified.
        switch (file.column()) {
        case 1:
            return files->isDir(file) ? QString() : QLocale().formattedDataSize(files->size(file));
        case 3:
            return QLocale().toString(files->lastModified(file), QLocale::ShortFormat);
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }
};

// Qt makes its own panel's fields only when no panel of the desktop stands in for it (which is
// in the desktop's language throughout), and that is known once the panel is shown.
class OwnPanelOnShow : public QObject {
public:
    explicit OwnPanelOnShow(QFileDialog& dialog)
        : QObject(&dialog)
        , dialog_(dialog)
    {
        dialog.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &dialog_ && event->type() == QEvent::Show) {
            dialog_.removeEventFilter(this);
            showMessage(dialog_, dialog_.accessibleDescription());
            // Does nothing where the desktop's panel stands in.
            dialog_.setProxyModel(new FileColumnsInTextLanguage(&dialog_));
        }
        return false;
    }

private:
    QFileDialog& dialog_;
};

// A panel with a short title, which title bars and screen readers take whole; the sentence saying
// why it is up is shown in the panel and is what a screen reader says after the title.
void describe(QFileDialog& dialog, const std::string& message)
{
    dialog.setAccessibleDescription(qt(message));
}

std::optional<std::filesystem::path> runFileDialog(QFileDialog& dialog)
{
    QtDialogs::prepare(dialog);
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
    QtDialogs::setTexts(box, qt(message), qt(informative));
}

} // namespace

void QtDialogs::prepare(QFileDialog& dialog)
{
    new OwnPanelOnShow(dialog);
}

void QtDialogs::setTexts(QMessageBox& box, const QString& message, const QString& informative)
{
    box.setTextFormat(Qt::PlainText);
    box.setText(message);
    // A screen reader tells a question by what it asks, not by the title bar's app name.
    box.setAccessibleName(message);
    box.setInformativeText(informative);
    if (auto* title = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
    }
}

void QtDialogs::widen(QMessageBox& box)
{
    // Qt sizes a message box for a line or two; a paragraph of explanation reads better wider.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(420, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
            grid->columnCount());
}

namespace {

// Escape would click the box's escape button; the box keeps it only so that closing it as a
// window (or by the app quitting) still ends it. And Qt's button box makes its first accepting
// button the default when it shows; the box's own show comes after its children's.
class AnsweredOnPurpose : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            for (QPushButton* button : watched->findChildren<QPushButton*>())
                button->setDefault(false);
        }
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                event->accept();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

CloseWatch::CloseWatch(QWidget& dialog)
    : QObject(&dialog)
{
    dialog.installEventFilter(this);
}

bool CloseWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close)
        closed_ = true;
    return QObject::eventFilter(watched, event);
}

void QtDialogs::answeredOnPurpose(QMessageBox& box)
{
    for (QAbstractButton* button : box.buttons()) {
        if (auto* push = qobject_cast<QPushButton*>(button))
            push->setAutoDefault(false);
    }
    box.setDefaultButton(static_cast<QPushButton*>(nullptr));
    box.installEventFilter(new AnsweredOnPurpose(&box));
    if (auto* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        text->setFocusPolicy(Qt::StrongFocus);
        text->setFocus(Qt::OtherFocusReason);
    }
}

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
    QFileDialog dialog(parent, QStringLiteral("Choose a Folder"));
    describe(dialog, options.message);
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
    QFileDialog dialog(parent, QStringLiteral("New Folder"));
    describe(dialog, message);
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
    if (has(FileType::png))
        filters << QStringLiteral("PNG image (*.png)");
    if (has(FileType::anyData) || filters.isEmpty())
        filters << everything;
    return filters;
}

std::optional<std::filesystem::path> QtDialogs::chooseFile(const OpenFilePanelOptions& options)
{
    QWidget* parent = owner();
    QFileDialog dialog(parent, QStringLiteral("Choose a File"));
    describe(dialog, options.message);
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
    QFileDialog dialog(parent, QStringLiteral("Save As"));
    describe(dialog, options.message);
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
    widen(box);
    box.exec();
    return box.clickedButton() == confirming;
}

std::optional<std::size_t> QtDialogs::ask(const std::string& message, const std::string& informative,
    const std::vector<std::string>& buttons, std::size_t defaultButton)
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
    if (defaultButton < made.size())
        box.setDefaultButton(qobject_cast<QPushButton*>(made[defaultButton].data()));
    widen(box);
    box.exec();
    const auto chosen = std::find(made.begin(), made.end(), box.clickedButton());
    if (!box.clickedButton() || chosen == made.end())
        return std::nullopt;
    return static_cast<std::size_t>(chosen - made.begin());
}

} // namespace vellumbry::app
