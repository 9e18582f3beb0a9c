/*
 * Edits the descriptive part of a bundle manifest, and its icon, directly in objects the owner
 * holds. build() makes the fields from the current manifest and gives each a callback that writes
 * the new value back and then calls edited_, which is how the owner learns of a change. refresh()
 * goes the other way and builds the fields again after the manifest was changed from outside. The
 * icon has its own path: chooseIcon() and removeIcon() update the bytes, the manifest's icon name
 * and the Remove button together, without a rebuild.
 */
#include "MCPBAboutForm.h"

#include "FormFields.h"
#include "MCPBFormRules.h"
#include "model/Platform.h"

#include "base/AtomicFile.h"
#include "bundle/ManifestFromFolder.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellumbry::app {

namespace {

// Why a chosen icon file was not taken.
std::string iconRefusal(const FileRead& read)
{
    switch (read.failure) {
    case FileRead::Failure::notRegularFile:
        return "It isn\u2019t a regular file.";
    case FileRead::Failure::tooLarge:
        // The figure is written out here, while the limit itself reaches readRegularFile() as
        // MCPB::iconSizeLimit, so a change to one has to be made in the other.
        return "It is larger than 16 MiB.";
    case FileRead::Failure::unreadable:
    case FileRead::Failure::notText:
        break;
    }
    // Adds the system's reason when the read left an error code, and stays general otherwise.
    return read.error ? "It can\u2019t be read: " + read.error.message() + "." : "It can\u2019t be read.";
}

} // namespace

// The manifest, the icon and the dialogs are held by reference, so they have to stay valid for as
// long as the form is used.
MCPBAboutForm::MCPBAboutForm(MCPBManifest& manifest, std::optional<std::string>& iconData, Dialogs& dialogs,
    std::function<void()> edited, QWidget* parent)
    : QWidget(parent)
    , manifest_(manifest)
    , iconData_(iconData)
    , dialogs_(dialogs)
    , edited_(std::move(edited))
{
    // showColumn() adds the column to this widget's layout, so the layout has to exist before the
    // first build().
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    build();
}

// Doesn't call edited_, as filling a new field triggers no write, so the owner can refresh without
// setting off another round of checks.
void MCPBAboutForm::refresh()
{
    build();
}

void MCPBAboutForm::build()
{
    const FormColumn fresh = formColumn(this);
    QWidget* column = fresh.column;
    auto* sections = new QVBoxLayout(column);

    auto section = [&](const QString& title) {
        auto* box = new QGroupBox(title, column);
        auto* form = new QFormLayout(box);
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        sections->addWidget(box);
        return form;
    };
    // The callback outlives this call, so it refers to the string inside manifest_, not to a
    // local. It stays valid when a new manifest is assigned over the old one, since the strings
    // keep their place in the same object.
    auto text = [this](std::string& field) {
        return [this, &field](std::string value) {
            field = std::move(value);
            edited_();
        };
    };

    QFormLayout* shown = section(QStringLiteral("Shown in Claude"));
    shown->addRow(
        QStringLiteral("Display name"), lineField(manifest_.displayName, {}, text(manifest_.displayName), column));
    shown->addRow(QStringLiteral("Short description"),
        textArea(manifest_.description, 1, 3, text(manifest_.description), column));
    shown->addRow(QStringLiteral("Long description (Markdown)"),
        textArea(manifest_.longDescription, 2, 5, text(manifest_.longDescription), column));
    auto* iconRow = new QWidget(column);
    auto* iconLayout = new QHBoxLayout(iconRow);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    iconLayout->addStretch(1);
    // Each build points remove_ at its new button, so the icon methods don't reach for the one in
    // the column about to be deleted.
    remove_ = new QPushButton(QStringLiteral("Remove"), iconRow);
    remove_->setVisible(iconData_.has_value());
    connect(remove_, &QPushButton::clicked, this, &MCPBAboutForm::removeIcon);
    auto* choose = new QPushButton(QStringLiteral("Choose PNG\u2026"), iconRow);
    connect(choose, &QPushButton::clicked, this, &MCPBAboutForm::chooseIcon);
    iconLayout->addWidget(remove_);
    iconLayout->addWidget(choose);
    shown->addRow(QStringLiteral("Icon"), iconRow);

    QFormLayout* identity = section(QStringLiteral("Identity"));
    identity->addRow(
        QStringLiteral("Name (for tools and APIs)"), lineField(manifest_.name, {}, text(manifest_.name), column));
    identity->addRow(QStringLiteral("Version"), lineField(manifest_.version, {}, text(manifest_.version), column));
    identity->addRow(QStringLiteral("License"),
        lineField(manifest_.license, QStringLiteral("MIT"), text(manifest_.license), column));
    identity->addRow(QStringLiteral("Keywords"),
        lineField(
            MCPBFormRules::keywordsText(manifest_.keywords), QStringLiteral("weather, forecast"),
            [this](std::string value) {
                // Parsed on each keystroke, while the field keeps the text exactly as typed; the
                // list as parsed shows only after the next build().
                manifest_.keywords = MCPBFormRules::keywordsFromText(value);
                edited_();
            },
            column));

    // Named for a screen reader by what they are, not by their labels alone: "Name" would read as
    // the bundle's own name above.
    QFormLayout* author = section(QStringLiteral("Author"));
    const auto authorRow = [&](const QString& label, QLineEdit* field) {
        // The label "Email" gives the accessible name "Author email".
        field->setAccessibleName(QStringLiteral("Author ") + label.toLower());
        author->addRow(label, field);
    };
    authorRow(QStringLiteral("Name"), lineField(manifest_.authorName, {}, text(manifest_.authorName), column));
    authorRow(QStringLiteral("Email"), lineField(manifest_.authorEmail, {}, text(manifest_.authorEmail), column));
    authorRow(QStringLiteral("Website"),
        lineField(manifest_.authorURL, QStringLiteral("https://"), text(manifest_.authorURL), column));

    QFormLayout* links = section(QStringLiteral("Links"));
    links->addRow(QStringLiteral("Homepage"),
        lineField(manifest_.homepage, QStringLiteral("https://"), text(manifest_.homepage), column));
    links->addRow(QStringLiteral("Documentation"),
        lineField(manifest_.documentation, QStringLiteral("https://"), text(manifest_.documentation), column));
    links->addRow(QStringLiteral("Support"),
        lineField(manifest_.support, QStringLiteral("https://"), text(manifest_.support), column));
    links->addRow(QStringLiteral("Privacy policies (one per line)"),
        textArea(
            MCPBFormRules::linesText(manifest_.privacyPolicies), 1, 3,
            [this](std::string value) {
                manifest_.privacyPolicies = MCPBFormRules::linesFromText(value);
                edited_();
            },
            column));
    // Takes up the spare height, so the groups stay together at the top when the column is taller
    // than they need.
    sections->addStretch(1);

    showColumn(this, content_, fresh);
}

void MCPBAboutForm::chooseIcon()
{
    // The panel offers PNG files only; what the chosen file holds is still up to the checks.
    const auto file = dialogs_.chooseFile({ "Choose a square PNG, 512 \u00d7 512 looks best. It goes in the bundle as "
                                            "icon.png.",
        { FileType::png }, {}, std::nullopt });
    if (!file)
        return;
    // Read as the folder's own icon is: a pipe or a device named .png would wait or never end.
    FileRead read = readRegularFile(*file, MCPB::iconSizeLimit);
    // A refused file leaves the earlier icon in place, as nothing has been assigned yet.
    if (!read.contents) {
        dialogs_.ask("Vellumbry can\u2019t use \u201C" + file->filename().string() + "\u201D as the icon.",
            iconRefusal(read), { "OK" });
        return;
    }
    std::string data = std::move(*read.contents);
    iconData_ = std::move(data);
    // The name is fixed, whatever the chosen file was called: picking logo.png also gives
    // icon.png.
    manifest_.icon = "icon.png";
    remove_->setVisible(true);
    // Comes last because the owner's callback reads the new state: MCPBExportView updates the
    // preview and validates again from these bytes.
    edited_();
}

void MCPBAboutForm::removeIcon()
{
    // An empty optional means no icon, and the manifest's name is cleared with it so that the two
    // agree. MCPBExportView doesn't take up the folder's icon on later walks after this, so the
    // removal lasts.
    iconData_.reset();
    manifest_.icon.clear();
    remove_->setVisible(false);
    edited_();
}

} // namespace vellumbry::app
