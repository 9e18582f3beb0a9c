/*
 * Builds the tray's two switches with a note line below them, and keeps them in step with the
 * settings. A toggle goes to store(), which writes the value, has the environment apply it and
 * then calls refresh(). refresh() is the one place that turns settings and desktop state into what
 * the widgets show.
 */
#include "MenuBarSettingsSection.h"

#include "MenuBarSettings.h"

#include "Settings.h"

#include "base/AtomicFile.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vellumbry::app {

MenuBarSettingsSection::MenuBarSettingsSection(Settings& settings, Environment environment, QWidget* parent)
    : QWidget(parent)
    , settings_(settings)
    , environment_(std::move(environment))
{
    setObjectName(QStringLiteral("menuBarSettings"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    show_ = new QCheckBox(QStringLiteral("Show in the system tray"), this);
    show_->setObjectName(QStringLiteral("showInMenuBar"));
    column->addWidget(show_);
    auto* about
        = new QLabel(QStringLiteral("Send a recent request again, copy the last response or paste a cURL command "
                                    "from the system tray. Vellumbry keeps running there when its window is "
                                    "closed."),
            this);
    about->setWordWrap(true);
    QFont callout = about->font();
    callout.setPointSizeF(callout.pointSizeF() - 1);
    about->setFont(callout);
    about->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(about);
    // The note under the setting explains it: read with it as the focus comes to it.
    show_->setAccessibleDescription(about->text());
    shortcut_ = new QCheckBox(hotKeyText() + QStringLiteral(" sends the newest request again from any app"), this);
    shortcut_->setObjectName(QStringLiteral("menuBarShortcut"));
    column->addWidget(shortcut_);
    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("problem"));
    problem_->setFont(callout);
    problem_->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(problem_);

    connect(show_, &QCheckBox::toggled, this, [this](bool on) { store(QStringLiteral("showInMenuBar"), on); });
    connect(shortcut_, &QCheckBox::toggled, this, [this](bool on) { store(QStringLiteral("menuBarShortcut"), on); });
    refresh();
}

void MenuBarSettingsSection::store(const QString& key, bool on)
{
    // A failure of an earlier write is dropped first, so the line speaks only of the latest one.
    writeError_.reset();
    try {
        settings_.set(key, on);
    } catch (const FileError& error) {
        // The value holds for this run; the line says it will not last.
        writeError_ = QString::fromStdString(error.what());
    }
    // Applying comes before refresh(), which asks hotKeyProblem() and needs the answer for the new
    // setting.
    if (environment_.apply)
        environment_.apply();
    refresh();
}

std::optional<QString> MenuBarSettingsSection::problem() const
{
    // isHidden() looks at the label's own flag, so the answer also holds while the settings window
    // is not on screen.
    return problem_->isHidden() ? std::nullopt : std::optional<QString>(problem_->text());
}

void MenuBarSettingsSection::refresh()
{
    const bool tray = environment_.trayAvailable && environment_.trayAvailable();
    const bool show = tray && showInMenuBar(settings_);
    // setChecked() would otherwise emit toggled and end in store(). Without a tray that would
    // overwrite a stored "showInMenuBar" of true with the false shown here.
    const QSignalBlocker blockShow(show_);
    const QSignalBlocker blockShortcut(shortcut_);
    show_->setChecked(show);
    show_->setEnabled(tray);
    shortcut_->setChecked(menuBarShortcutEnabled(settings_));
    shortcut_->setEnabled(show);
    // There is room for one reason: a failed write comes first, then the missing tray, then the
    // hot key, which is asked about only while both switches are on.
    std::optional<QString> reason = writeError_;
    if (!reason && !tray)
        reason = QStringLiteral("This desktop has no system tray, so Vellumbry can\u2019t show one.");
    else if (!reason && show && menuBarShortcutEnabled(settings_) && environment_.hotKeyProblem)
        reason = environment_.hotKeyProblem();
    problem_->setText(reason.value_or(QString()));
    problem_->setVisible(reason.has_value());
}

} // namespace vellumbry::app
