#include "bundle/MCPBAboutForm.h"
#include "bundle/MCPBExportView.h"
#include "bundle/MCPBFilesView.h"
#include "bundle/MCPBIconPreview.h"
#include "bundle/MCPBServerForm.h"
#include "bundle/MCPBSettingsForm.h"

#include "BundleFakes.h"
#include "kit/bundle/TinyPNG.h"
#include "support/AccessibleActions.h"
#include "support/TempDir.h"
#include "support/Screenshot.h"
#include "support/WaitFor.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellumbry::app {
namespace {

using app::testing::waitFor;

const std::filesystem::path mcpbTool = std::filesystem::path(VELLUMBRY_PEERS) / "mcpb/node_modules/.bin/mcpb";

struct Ran {
    int exitCode = -1;
    QString output;
};

Ran run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000))
        return {};
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromUtf8(process.readAll()) };
}

// A small Node.js server folder the inspection fills a whole manifest from.
void nodeServer(const std::filesystem::path& folder)
{
    testing::putFile(folder, "package.json",
        R"({"name": "weather", "version": "1.2.0", "description": "Forecasts", "author": "Ann Lee",
            "main": "server/index.js"})");
    testing::putFile(folder, "server/index.js", "console.log('weather');\n");
}

// node_modules with this many small files: a folder whose packing takes a while.
void manyModules(const std::filesystem::path& folder, int count)
{
    for (int index = 0; index < count; ++index)
        testing::putFile(folder,
            "node_modules/p" + std::to_string(index / 500) + "/f" + std::to_string(index) + ".js",
            "module.exports = " + std::to_string(index) + ";\n");
}

std::vector<std::string> namesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

template <class Control> Control* visibleControl(QWidget* form, const QString& text)
{
    for (Control* control : form->findChildren<Control*>())
        if (control->text() == text && control->isVisibleTo(form))
            return control;
    return nullptr;
}

// The visible control of a form with this text, once the form shows it: a form rebuilds its rows
// after the event that changed them, later on a busy machine. Null when it never comes.
template <class Control> Control* shown(QWidget* form, const QString& text)
{
    Control* control = nullptr;
    waitFor([&] { return (control = visibleControl<Control>(form, text)) != nullptr; }, std::chrono::seconds(30));
    return control;
}

// True once the form shows no control with this text.
template <class Control> bool gone(QWidget* form, const QString& text)
{
    return waitFor([&] { return visibleControl<Control>(form, text) == nullptr; }, std::chrono::seconds(30));
}

class ExportWindow : public ::testing::Test {
protected:
    std::shared_ptr<testing::FakeDialogs> dialogs = std::make_shared<testing::FakeDialogs>();
    std::shared_ptr<testing::FakeDesktop> desktop = std::make_shared<testing::FakeDesktop>();
    int dismissed = 0;

    std::unique_ptr<MCPBExportView> open(const std::filesystem::path& folder)
    {
        auto view = std::make_unique<MCPBExportView>(folder, dialogs, desktop, [this] { ++dismissed; });
        view->show();
        EXPECT_TRUE(waitFor([&] { return !view->isReading(); }, std::chrono::seconds(60)));
        return view;
    }

    bool exportTo(MCPBExportView& view, const std::filesystem::path& destination)
    {
        dialogs->saveAs = destination;
        view.exportButton()->click();
        return waitFor([&] { return !view.isWorking(); }, std::chrono::seconds(60));
    }
};

TEST_F(ExportWindow, loadsTheFolderIntoFourTabsAndProposesTheFileName)
{
    vellumbry::testing::TempDir folder;
    nodeServer(folder.path());
    testing::putFile(folder.path(), "icon.png", "not a png");
    auto view = open(folder.path());

    QStringList titles;
    for (int index = 0; index < view->tabBar()->count(); ++index)
        titles.append(view->tabBar()->tabText(index).replace(QStringLiteral("&&"), QStringLiteral("&")));
    EXPECT_EQ(titles, (QStringList { "About", "Server", "Settings", "Files & Checks" }));
    EXPECT_EQ(view->manifest().name, "weather");
    EXPECT_EQ(view->manifest().version, "1.2.0");
    // icon.png that isn't a PNG: no icon, the placeholder.
    EXPECT_FALSE(view->iconData().has_value());
    EXPECT_EQ(view->iconPreview()->accessibleName(), QStringLiteral("No icon"));
    // As wide as it is made; as tall where the screen has room (the window that holds it sees to that).
    EXPECT_EQ(view->width(), MCPBExportView::preferredSize.width());
    EXPECT_EQ(view->sizeHint(), MCPBExportView::preferredSize);

    view->edit([](MCPBManifest& m) { m.icon.clear(); });
    ASSERT_EQ(view->errorCount(), 0U) << view->issues().front().message;
    dialogs->saveAs.reset();
    view->exportButton()->click();
    ASSERT_EQ(dialogs->savePanels.size(), 1U);
    EXPECT_EQ(dialogs->savePanels[0].suggestedName, "weather-1.2.0.mcpb");
    EXPECT_EQ(dialogs->savePanels[0].message, "Save the bundle. Nothing in the server folder changes.");
    EXPECT_FALSE(view->isWorking());

    view->edit([](MCPBManifest& m) { m.name.clear(); });
    view->exportButton()->click();
    // An empty name is itself an error, so the panel isn't offered again; the name rule is the
    // one the form rules test covers.
    EXPECT_GT(view->errorCount(), 0U);
}

TEST_F(ExportWindow, aLargeFolderIsReadOffTheMainThreadAndFillsTheListWhenRead)
{
    vellumbry::testing::TempDir folder;
    nodeServer(folder.path());
    for (int index = 0; index < 20000; ++index)
        testing::putFile(folder.path(),
            "node_modules/p" + std::to_string(index / 500) + "/f" + std::to_string(index) + ".js", "x");
    auto view = std::make_unique<MCPBExportView>(folder.path(), dialogs, desktop, [] {});
    view->show();
    // Showing the window returns before the folder is read: the read runs elsewhere, and the
    // window draws and takes input meanwhile.
    EXPECT_TRUE(view->isReading());
    EXPECT_EQ(view->manifest().name, "");
    EXPECT_FALSE(view->exportButton()->isEnabled());
    EXPECT_EQ(view->filesView()->summary(), QStringLiteral("Reading the folder\u2026"));
    ASSERT_TRUE(waitFor([&] { return !view->isReading(); }, std::chrono::seconds(120)));
    EXPECT_EQ(view->manifest().name, "weather");
    EXPECT_TRUE(view->filesView()->summary().contains(QStringLiteral(" 20002 files")))
        << view->filesView()->summary().toStdString();
    // "Files" reads as collapsed, then expanded, never as a check box.
    QAccessibleInterface* files = QAccessible::queryAccessibleInterface(view->filesView()->filesToggle());
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->role(), QAccessible::Button);
    EXPECT_TRUE(files->state().expandable && files->state().collapsed && !files->state().expanded);
    view->filesView()->filesToggle()->click();
    EXPECT_TRUE(files->state().expanded && !files->state().collapsed);
    EXPECT_FALSE(files->state().checkable || files->state().checked);
    EXPECT_EQ(view->filesView()->fileRowTexts().size(), 400);
    EXPECT_EQ(view->filesView()->moreLine(), QStringLiteral("\u2026and 19602 more"));
}

TEST_F(ExportWindow, onlyErrorsDisableExportAndTheStatusCountsThem)
{
    vellumbry::testing::TempDir folder;
    nodeServer(folder.path());
    auto view = open(folder.path());
    ASSERT_EQ(view->errorCount(), 0U);
    EXPECT_EQ(view->statusButton()->text(), QStringLiteral("Ready to export"));
    EXPECT_TRUE(view->exportButton()->isEnabled());

    // Warnings alone leave it ready.
    view->edit([](MCPBManifest& m) { m.name = "Weather"; });
    const auto warnings = std::count_if(view->issues().begin(), view->issues().end(),
        [](const MCPBIssue& issue) { return issue.level == MCPBIssue::Level::warning; });
    EXPECT_GT(warnings, 0);
    EXPECT_EQ(view->errorCount(), 0U);
    EXPECT_TRUE(view->exportButton()->isEnabled());

    view->edit([](MCPBManifest& m) {
        m.version = "one";
        m.entryPoint = "missing.js";
    });
    const std::size_t errors = view->errorCount();
    ASSERT_GT(errors, 0U);
    EXPECT_EQ(view->statusButton()->text(), QString::number(errors) + QStringLiteral(" to fix before export"));
    EXPECT_FALSE(view->exportButton()->isEnabled());
    EXPECT_EQ(view->filesView()->issueTexts().filter(QStringLiteral("Error: ")).size(), static_cast<qsizetype>(errors));

    view->selectTab(MCPBExportView::Tab::server);
    view->statusButton()->click();
    EXPECT_EQ(view->tab(), MCPBExportView::Tab::files);
}

TEST_F(ExportWindow, onlyAChangeOfServerTypeWalksTheFolderAgain)
{
    vellumbry::testing::TempDir folder;
    nodeServer(folder.path());
    testing::putFile(folder.path(), ".venv/lib/site.py", "z");
    auto view = open(folder.path());
    ASSERT_EQ(view->walkCount(), 1);
    EXPECT_TRUE(view->filesView()->summary().contains(QStringLiteral(" 3 files")))
        << view->filesView()->summary().toStdString();

    view->edit([](MCPBManifest& m) {
        m.name = "renamed";
        m.command = "nodejs";
    });
    EXPECT_EQ(view->walkCount(), 1);

    view->edit([](MCPBManifest& m) { m.serverType = MCPBServerType::uv; });
    EXPECT_EQ(view->walkCount(), 2);
    ASSERT_TRUE(waitFor([&] { return !view->isReading(); }));
    // uv installs the dependencies itself, so its bundle leaves .venv out.
    EXPECT_TRUE(view->filesView()->summary().contains(QStringLiteral(" 2 files")))
        << view->filesView()->summary().toStdString();
}

TEST_F(ExportWindow, theFileListShowsFourHundredRowsAndCountsTheRest)
{
    for (const int count : { 400, 401 }) {
        vellumbry::testing::TempDir folder;
        for (int index = 0; index < count - 1; ++index)
            testing::putFile(folder.path(), "data/file" + std::to_string(index) + ".txt", "x");
        testing::putFile(folder.path(), "run", "#!/bin/sh\n");
        std::filesystem::permissions(folder.path() / "run", std::filesystem::perms(0755));
        auto view = open(folder.path());
        MCPBFilesView* files = view->filesView();
        files->filesToggle()->click();
        const QStringList rows = files->fileRowTexts();
        EXPECT_EQ(rows.size(), 400) << count;
        EXPECT_EQ(files->moreLine(), count == 400 ? QString() : QStringLiteral("\u2026and 1 more"));
        EXPECT_TRUE(rows.contains(QStringLiteral("run  (executable)")) || count == 401);
        EXPECT_FALSE(files->showsLeftOut());
    }
}

TEST_F(ExportWindow, theSummaryNamesTheIconOnlyWhenTheBundleGetsOne)
{
    vellumbry::testing::TempDir folder;
    nodeServer(folder.path());
    testing::putFile(folder.path(), "icon.png", vellumbry::testing::tinyPNG(64, 64));
    testing::putFile(folder.path(), ".env", "SECRET=1");
    auto view = open(folder.path());
    ASSERT_TRUE(view->iconData().has_value());
    EXPECT_EQ(view->iconPreview()->accessibleName(), QStringLiteral("Bundle icon"));
    EXPECT_TRUE(view->filesView()->summary().startsWith(QStringLiteral("manifest.json, the icon, and ")));
    EXPECT_TRUE(view->filesView()->showsLeftOut());
    // The window as drawn, one picture per tab, to look at.
    for (int index = 0; index < view->tabBar()->count(); ++index) {
        view->tabBar()->setCurrentIndex(index);
        app::testing::settle();
        EXPECT_TRUE(view->grab().save(
            app::testing::screenshotFolder() + QStringLiteral("/bundle-export-tab%1.png").arg(index)));
    }

    view->aboutForm()->removeIcon();
    EXPECT_FALSE(view->iconData().has_value());
    EXPECT_EQ(view->manifest().icon, "");
    EXPECT_EQ(view->iconPreview()->accessibleName(), QStringLiteral("No icon"));
    EXPECT_TRUE(view->filesView()->summary().startsWith(QStringLiteral("manifest.json and ")));
}

// The chooser offers PNG images only; a file named .png that holds something else still gets in
// and the checks refuse it.
TEST_F(ExportWindow, theIconChooserAsksForAPngAndTheChecksJudgeTheBytes)
{
    vellumbry::testing::TempDir folder;
    vellumbry::testing::TempDir pictures;
    nodeServer(folder.path());
    auto view = open(folder.path());
    const std::size_t errorsBefore = view->errorCount();
    struct Case {
        const char* name;
        std::string bytes;
        bool refused;
    };
    for (const Case& chosen : { Case { "logo.png", vellumbry::testing::tinyPNG(64, 64), false },
             Case { "renamed.png", "GIF89a not a png", true } }) {
        SCOPED_TRACE(chosen.name);
        testing::putFile(pictures.path(), chosen.name, chosen.bytes);
        dialogs->chosenFile = pictures.path() / chosen.name;
        dialogs->openPanels.clear();
        shown<QPushButton>(view->aboutForm(), QStringLiteral("Choose PNG\u2026"))->click();
        ASSERT_EQ(dialogs->openPanels.size(), 1U);
        EXPECT_EQ(dialogs->openPanels[0].allowedTypes, std::vector<FileType> { FileType::png });
        EXPECT_EQ(view->iconData(), chosen.bytes);
        EXPECT_EQ(view->manifest().icon, "icon.png");
        EXPECT_EQ(view->iconPreview()->accessibleName(), QStringLiteral("Bundle icon"));
        EXPECT_EQ(view->errorCount(), errorsBefore + (chosen.refused ? 1 : 0));
        const QStringList checks = view->filesView()->issueTexts();
        EXPECT_EQ(checks.contains(QStringLiteral("Error: The icon must be a PNG.")), chosen.refused)
            << checks.join(QStringLiteral(" | ")).toStdString();
    }
}

// A chosen icon is read as the folder's own: a pipe or a device named .png neither stalls the
// window nor gets in, and the note says why; the icon chosen before stays.
TEST_F(ExportWindow, aChosenIconThatIsAPipeOrADeviceIsRefusedWithItsReason)
{
    vellumbry::testing::TempDir folder;
    vellumbry::testing::TempDir pictures;
    nodeServer(folder.path());
    auto view = open(folder.path());
    const std::string logo = vellumbry::testing::tinyPNG(64, 64);
    testing::putFile(pictures.path(), "logo.png", logo);
    dialogs->chosenFile = pictures.path() / "logo.png";
    shown<QPushButton>(view->aboutForm(), QStringLiteral("Choose PNG\u2026"))->click();
    ASSERT_EQ(view->iconData(), logo);

    const auto pipe = pictures.path() / "pipe.png";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::filesystem::path& chosen : { pipe, std::filesystem::path("/dev/zero") }) {
        SCOPED_TRACE(chosen.string());
        dialogs->asked.clear();
        dialogs->chosenFile = chosen;
        shown<QPushButton>(view->aboutForm(), QStringLiteral("Choose PNG\u2026"))->click();
        ASSERT_EQ(dialogs->asked.size(), 1U);
        EXPECT_EQ(dialogs->asked[0].first,
            "Vellumbry can\u2019t use \u201C" + chosen.filename().string() + "\u201D as the icon.");
        EXPECT_EQ(dialogs->asked[0].second, "It isn\u2019t a regular file.");
        EXPECT_EQ(view->iconData(), logo);
    }
}

TEST_F(ExportWindow, textsFromTheFolderAreShownAsPlainText)
{
    vellumbry::testing::TempDir parent;
    const auto folder = parent.path() / "<b>srv</b>";
    nodeServer(folder);
    testing::putFile(folder, "package.json", R"({"name": "weather", "description": "<img src=x>"})");
    auto view = open(folder);
    view->edit([](MCPBManifest& m) { m.entryPoint = "<i>gone</i>.js"; });
    QStringList marked;
    for (const QLabel* label : view->findChildren<QLabel*>())
        if (label->text().contains(QLatin1Char('<')) && label->textFormat() != Qt::PlainText)
            marked.append(label->text());
    EXPECT_TRUE(marked.isEmpty()) << marked.join('\n').toStdString();
    // The entry point's name does reach the checks, as text.
    EXPECT_FALSE(view->filesView()->issueTexts().filter(QStringLiteral("<i>gone</i>")).isEmpty());

    // The one link the window opens goes out over https only.
    for (QPushButton* button : view->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Manifest spec"))
            button->click();
    ASSERT_EQ(desktop->opened.size(), 1U);
    EXPECT_EQ(desktop->opened[0].rfind("https://", 0), 0U);
}

TEST_F(ExportWindow, anExportedBundlePassesUnzipAndTheMcpbTool)
{
    vellumbry::testing::TempDir folder;
    vellumbry::testing::TempDir out;
    nodeServer(folder.path());
    testing::putFile(folder.path(), "icon.png", vellumbry::testing::tinyPNG(64, 64));
    auto view = open(folder.path());
    ASSERT_EQ(view->errorCount(), 0U) << view->issues().front().message;
    const auto bundle = out.path() / "weather-1.2.0.mcpb";
    ASSERT_TRUE(exportTo(*view, bundle));
    ASSERT_TRUE(std::filesystem::exists(bundle)) << view->failureText()->text().toStdString();
    EXPECT_TRUE(view->failureText()->isHidden());
    EXPECT_EQ(view->cancelButton()->text(), QStringLiteral("Done"));
    // manifest.json, icon.png and the two files of the folder.
    EXPECT_TRUE(view->resultText()->text().startsWith(QStringLiteral("Exported \u201cweather-1.2.0.mcpb\u201d: 4 files, ")))
        << view->resultText()->text().toStdString();
    EXPECT_TRUE(view->exportButton()->isEnabled());

    const Ran unzip = run(QStringLiteral("unzip"), { QStringLiteral("-t"), QString::fromStdString(bundle.string()) });
    EXPECT_EQ(unzip.exitCode, 0) << unzip.output.toStdString();
    if (::access(mcpbTool.c_str(), X_OK) != 0)
        GTEST_SKIP() << "the mcpb peer is not installed (scripts/setup.sh installs it)";
    const auto unpacked = out.path() / "unpacked";
    const Ran unpack = run(QString::fromStdString(mcpbTool.string()),
        { QStringLiteral("unpack"), QString::fromStdString(bundle.string()), QString::fromStdString(unpacked.string()) });
    ASSERT_EQ(unpack.exitCode, 0) << unpack.output.toStdString();
    const Ran validate = run(QString::fromStdString(mcpbTool.string()),
        { QStringLiteral("validate"), QString::fromStdString((unpacked / "manifest.json").string()) });
    EXPECT_EQ(validate.exitCode, 0) << validate.output.toStdString();
    EXPECT_EQ(testing::readFile(unpacked / "server/index.js"), "console.log('weather');\n");

    view->findChildren<QPushButton*>().size();
    for (QPushButton* button : view->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Show in File Manager"))
            button->click();
    EXPECT_EQ(desktop->revealed, std::vector<std::filesystem::path> { bundle });
}

// Lowers the file-size limit of this process for a while, so that writing a file fails even for
// root, whom permissions don't stop.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_ {};
    void (*previous_)(int) = nullptr;
};

TEST_F(ExportWindow, aFailedExportSaysWhyAndLeavesTheEarlierBundleWhole)
{
    vellumbry::testing::TempDir folder;
    vellumbry::testing::TempDir out;
    nodeServer(folder.path());
    auto view = open(folder.path());
    const auto bundle = out.path() / "weather.mcpb";
    ASSERT_TRUE(exportTo(*view, bundle));
    const std::string earlier = testing::readFile(bundle);
    ASSERT_FALSE(earlier.empty());

    // Bytes that don't compress, so the new bundle outgrows the limit.
    std::mt19937 random(7);
    std::string noise(256 * 1024, '\0');
    for (char& byte : noise)
        byte = static_cast<char>(random());
    testing::putFile(folder.path(), "data/noise.bin", noise);
    {
        const FileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(exportTo(*view, bundle));
    }
    EXPECT_FALSE(view->failureText()->isHidden());
    EXPECT_TRUE(view->failureText()->text().startsWith(QStringLiteral("Couldn\u2019t export: ")))
        << view->failureText()->text().toStdString();
    EXPECT_GT(view->failureText()->text().size(), QStringLiteral("Couldn\u2019t export: ").size());
    EXPECT_EQ(testing::readFile(bundle), earlier);
    // The earlier result stays, and so does Done; Export is offered again.
    EXPECT_FALSE(view->resultText()->text().isEmpty());
    EXPECT_EQ(view->cancelButton()->text(), QStringLiteral("Done"));
    EXPECT_TRUE(view->exportButton()->isEnabled());
    std::vector<std::string> leftovers;
    for (const auto& entry : std::filesystem::directory_iterator(out.path()))
        leftovers.push_back(entry.path().filename().string());
    EXPECT_EQ(leftovers, std::vector<std::string> { "weather.mcpb" });
}

// Cancel during an export stops the pack where it is; closing the window does too. Either way the
// bundle that stood at the destination keeps every byte and nothing half-written lies beside it.
TEST_F(ExportWindow, cancelStopsARunningExportAndTheEarlierBundleStaysWhole)
{
    vellumbry::testing::TempDir folder;
    vellumbry::testing::TempDir out;
    nodeServer(folder.path());
    manyModules(folder.path(), 20000);
    const auto bundle = out.path() / "weather.mcpb";
    const std::string earlier = "the bundle exported yesterday";
    testing::putFile(out.path(), "weather.mcpb", earlier);

    for (const bool closeTheWindow : { false, true }) {
        SCOPED_TRACE(closeTheWindow ? "the window closed" : "Cancel pressed");
        auto view = open(folder.path());
        ASSERT_EQ(view->errorCount(), 0U) << view->issues().front().message;
        dialogs->saveAs = bundle;
        view->exportButton()->click();
        ASSERT_TRUE(view->isWorking());
        // The pack has written its first entries and has thousands to go.
        ASSERT_TRUE(waitFor([&] { return view->progress()->value() > 0; }, std::chrono::seconds(60)));
        EXPECT_EQ(view->progress()->maximum(), 20003);
        EXPECT_TRUE(view->cancelButton()->isEnabled());
        if (closeTheWindow) {
            view.reset();
            // The pack ends on its own thread, the last of the shared pool's work.
            ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(60000));
        } else {
            EXPECT_TRUE(view->grab().save(app::testing::screenshotFolder() + QStringLiteral("/bundle-exporting.png")));
            view->cancelButton()->click();
            ASSERT_TRUE(waitFor([&] { return !view->isWorking(); }, std::chrono::seconds(60)));
            EXPECT_EQ(dismissed, 0) << "Cancel during an export stops it; the window stays";
            EXPECT_TRUE(view->failureText()->isHidden()) << view->failureText()->text().toStdString();
            EXPECT_TRUE(view->resultText()->text().isEmpty()) << view->resultText()->text().toStdString();
            EXPECT_TRUE(view->progress()->isHidden());
            EXPECT_TRUE(view->exportButton()->isEnabled());
            EXPECT_EQ(view->exportButton()->text(), QStringLiteral("Export\u2026"));
            EXPECT_EQ(view->cancelButton()->text(), QStringLiteral("Cancel"));
            // Not running any more, Cancel closes the window.
            view->cancelButton()->click();
            EXPECT_EQ(dismissed, 1);
        }
        EXPECT_EQ(testing::readFile(bundle), earlier);
        EXPECT_EQ(namesIn(out.path()), std::vector<std::string> { "weather.mcpb" });
    }
}

// After one export the button beside Export reads "Done", and Done only closes: while the next
// export runs it reads "Stop" and says what it does.
TEST_F(ExportWindow, whileASecondExportRunsTheButtonReadsStopAndDoneOnlyCloses)
{
    vellumbry::testing::TempDir folder;
    vellumbry::testing::TempDir out;
    nodeServer(folder.path());
    auto view = open(folder.path());
    ASSERT_TRUE(exportTo(*view, out.path() / "first.mcpb"));
    ASSERT_TRUE(view->failureText()->isHidden()) << view->failureText()->text().toStdString();
    EXPECT_EQ(view->cancelButton()->text(), QStringLiteral("Done"));
    EXPECT_EQ(view->cancelButton()->toolTip(), QStringLiteral("Close the window"));

    manyModules(folder.path(), 20000);
    dialogs->saveAs = out.path() / "second.mcpb";
    view->exportButton()->click();
    ASSERT_TRUE(view->isWorking());
    ASSERT_TRUE(waitFor([&] { return view->progress()->value() > 0; }, std::chrono::seconds(60)));
    EXPECT_EQ(view->cancelButton()->text(), QStringLiteral("Stop"));
    EXPECT_EQ(view->cancelButton()->toolTip(),
        QStringLiteral("Stop the export. A file already at the destination stays as it was."));
    EXPECT_EQ(view->cancelButton()->shortcut(), QKeySequence(Qt::Key_Escape));
    view->cancelButton()->click();
    ASSERT_TRUE(waitFor([&] { return !view->isWorking(); }, std::chrono::seconds(60)));
    EXPECT_EQ(dismissed, 0);
    EXPECT_EQ(namesIn(out.path()), std::vector<std::string> { "first.mcpb" });
    // The earlier result stands, and so does Done, which closes the window.
    EXPECT_TRUE(view->resultText()->isVisibleTo(view.get()));
    EXPECT_EQ(view->cancelButton()->text(), QStringLiteral("Done"));
    EXPECT_EQ(view->cancelButton()->shortcut(), QKeySequence(Qt::Key_Escape));
    view->cancelButton()->click();
    EXPECT_EQ(dismissed, 1);
}

TEST_F(ExportWindow, theServerTabNeverStoresNoPlatformAndMakesSettingsOfVariables)
{
    vellumbry::testing::TempDir folder;
    nodeServer(folder.path());
    auto view = open(folder.path());
    view->selectTab(MCPBExportView::Tab::server);
    QWidget* form = view->serverForm();
    shown<QCheckBox>(form, QStringLiteral("Windows"))->click();
    // As a screen reader switches it: Toggle, no click.
    ASSERT_TRUE(app::testing::toggleAsAssistiveTechnology(shown<QCheckBox>(form, QStringLiteral("macOS"))));
    EXPECT_EQ(view->manifest().platforms, std::vector<std::string> { "linux" });
    // Switching the last one off is refused: the toggle stays on, the list as it was.
    shown<QCheckBox>(form, QStringLiteral("Linux"))->click();
    EXPECT_EQ(view->manifest().platforms, std::vector<std::string> { "linux" });
    // The form is built again after the click, with the toggle back on.
    EXPECT_TRUE(waitFor(
        [&] {
            const QCheckBox* toggle = visibleControl<QCheckBox>(form, QStringLiteral("Linux"));
            return toggle && toggle->isChecked();
        },
        std::chrono::seconds(30)));
    EXPECT_FALSE(shown<QCheckBox>(form, QStringLiteral("Windows"))->isChecked());

    view->edit([](MCPBManifest& m) { m.env.emplace_back("WEATHER_API_TOKEN", "typed-secret"); });
    view->selectTab(MCPBExportView::Tab::server);
    QPushButton* make = shown<QPushButton>(form, QStringLiteral("Make a Setting"));
    ASSERT_NE(make, nullptr);
    make->click();
    app::testing::settle();
    ASSERT_EQ(view->manifest().settings.size(), 1U);
    EXPECT_EQ(view->manifest().settings[0].key, "weather_api_token");
    EXPECT_TRUE(view->manifest().settings[0].sensitive);
    EXPECT_EQ(view->manifest().settings[0].defaultValue, "");
    EXPECT_EQ(view->manifest().env.back().value, "${user_config.weather_api_token}");
    EXPECT_TRUE(gone<QPushButton>(form, QStringLiteral("Make a Setting")));

    // The Settings tab shows the setting as passed: no buttons to pass it again.
    view->selectTab(MCPBExportView::Tab::settings);
    EXPECT_TRUE(gone<QPushButton>(view->settingsForm(), QStringLiteral("Pass as Argument")));
    shown<QPushButton>(view->settingsForm(), QStringLiteral("Add Setting"))->click();
    ASSERT_EQ(view->manifest().settings.size(), 2U);
    EXPECT_EQ(view->manifest().settings[1].key, "setting_2");
    ASSERT_NE(shown<QPushButton>(view->settingsForm(), QStringLiteral("Pass as Environment Variable")), nullptr);
    shown<QPushButton>(view->settingsForm(), QStringLiteral("Pass as Environment Variable"))->click();
    EXPECT_EQ(view->manifest().env.back().name, "SETTING_2");
    EXPECT_TRUE(gone<QPushButton>(view->settingsForm(), QStringLiteral("Pass as Environment Variable")));
}

// One click of the window's own button mends a typed secret: what it makes, its own checks accept.
TEST_F(ExportWindow, makeASettingOnAVariableWithADashLeavesTheBundleReadyToExport)
{
    vellumbry::testing::TempDir folder;
    nodeServer(folder.path());
    auto view = open(folder.path());
    view->edit([](MCPBManifest& m) { m.env.emplace_back("X-Api-Key", "typed-secret"); });
    const auto typedIn = std::find_if(
        view->issues().begin(), view->issues().end(), [](const MCPBIssue& issue) { return issue.field == "env"; });
    ASSERT_NE(typedIn, view->issues().end());
    EXPECT_NE(typedIn->message.find("Make it a hidden setting instead (x_api_key)."), std::string::npos)
        << typedIn->message;

    view->selectTab(MCPBExportView::Tab::server);
    QPushButton* make = shown<QPushButton>(view->serverForm(), QStringLiteral("Make a Setting"));
    ASSERT_NE(make, nullptr);
    make->click();
    app::testing::settle();
    EXPECT_EQ(view->manifest().env.back().value, "${user_config.x_api_key}");
    EXPECT_EQ(view->errorCount(), 0U) << view->issues().front().message;
    EXPECT_EQ(view->statusButton()->text(), QStringLiteral("Ready to export"));
    EXPECT_TRUE(view->exportButton()->isEnabled());
}

// Each tab shows the manifest as it is when it is shown: one chosen while the folder is still
// being read, and the one left then, both show what the reading found.
TEST_F(ExportWindow, tabsShowTheManifestTheReadingFoundWhicheverIsOnShowWhenItEnds)
{
    vellumbry::testing::TempDir folder;
    nodeServer(folder.path());
    auto view = std::make_unique<MCPBExportView>(folder.path(), dialogs, desktop, [] {});
    view->show();
    // The reading's result comes through the event loop, so it can't have arrived yet.
    ASSERT_TRUE(view->isReading());
    view->selectTab(MCPBExportView::Tab::server);
    ASSERT_TRUE(waitFor([&] { return !view->isReading(); }, std::chrono::seconds(60)));
    EXPECT_NE(shown<QLineEdit>(view->serverForm(), QStringLiteral("server/index.js")), nullptr);
    view->selectTab(MCPBExportView::Tab::about);
    EXPECT_NE(shown<QLineEdit>(view->aboutForm(), QStringLiteral("weather")), nullptr);
    EXPECT_NE(shown<QLineEdit>(view->aboutForm(), QStringLiteral("1.2.0")), nullptr);

    // An edit in one tab shows in another the next time that one is chosen.
    view->selectTab(MCPBExportView::Tab::settings);
    shown<QPushButton>(view->settingsForm(), QStringLiteral("Add Setting"))->click();
    shown<QPushButton>(view->settingsForm(), QStringLiteral("Pass as Argument"))->click();
    view->selectTab(MCPBExportView::Tab::server);
    app::testing::settle();
    QStringList arguments;
    for (const QPlainTextEdit* field : view->serverForm()->findChildren<QPlainTextEdit*>())
        if (field->isVisibleTo(view->serverForm()))
            arguments.append(field->toPlainText());
    EXPECT_TRUE(arguments.join('\n').contains(QStringLiteral("${user_config.setting_1}")))
        << arguments.join(QStringLiteral(" | ")).toStdString();
}

// The user mends the folder in a terminal while the window stays open: the checks follow the
// folder, not the state it was in when the window opened.
TEST_F(ExportWindow, aFolderMendedOutsideTheAppIsCheckedAgain)
{
    vellumbry::testing::TempDir folder;
    testing::putFile(folder.path(), "package.json",
        R"({"name": "weather", "version": "1.2.0", "description": "Forecasts", "author": "Ann Lee",
            "main": "server/index.js", "dependencies": {"zod": "^3.0.0"}})");
    auto view = open(folder.path());
    const auto says = [&](const std::string& text) {
        return std::any_of(view->issues().begin(), view->issues().end(),
            [&](const MCPBIssue& issue) { return issue.message.find(text) != std::string::npos; });
    };
    ASSERT_TRUE(says("\u201cserver/index.js\u201d isn\u2019t in the folder."));
    ASSERT_TRUE(says("npm install"));
    EXPECT_FALSE(view->exportButton()->isEnabled());

    // The entry file, then npm install.
    testing::putFile(folder.path(), "server/index.js", "console.log('weather');\n");
    testing::putFile(folder.path(), "node_modules/zod/index.js", "module.exports = {};\n");
    ASSERT_TRUE(waitFor([&] { return view->errorCount() == 0 && !view->isReading(); }, std::chrono::seconds(30)))
        << view->issues().front().message;
    EXPECT_TRUE(view->exportButton()->isEnabled());
    EXPECT_TRUE(view->filesView()->summary().contains(QStringLiteral(" 3 files")))
        << view->filesView()->summary().toStdString();

    // A program that isn't executable, then chmod +x.
    testing::putFile(folder.path(), "server/run", "#!/bin/sh\n");
    view->edit([](MCPBManifest& m) {
        m.serverType = MCPBServerType::binary;
        m.entryPoint = "server/run";
        m.command = "${__dirname}/server/run";
        m.args.clear();
    });
    ASSERT_TRUE(waitFor([&] { return !view->isReading(); }));
    ASSERT_TRUE(says("\u201cserver/run\u201d isn\u2019t executable (chmod +x it first)."))
        << view->issues().front().message;
    std::filesystem::permissions(
        folder / "server/run", std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    EXPECT_TRUE(waitFor([&] { return !says("isn\u2019t executable"); }, std::chrono::seconds(30)));
}

// A change the folder's own watch doesn't see (deep in a subfolder) shows once the user comes back
// to the window from the terminal or the file manager.
TEST_F(ExportWindow, comingBackToTheWindowReadsTheFolderAgain)
{
    vellumbry::testing::TempDir folder;
    nodeServer(folder.path());
    testing::putFile(folder.path(), "docs/readme.md", "# Weather\n");
    auto view = open(folder.path());
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    EXPECT_TRUE(view->filesView()->summary().contains(QStringLiteral(" 3 files")))
        << view->filesView()->summary().toStdString();

    QWidget terminal;
    terminal.show();
    terminal.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&terminal));
    testing::putFile(folder.path(), "docs/guide/intro.md", "Start here.\n");
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    EXPECT_TRUE(waitFor(
        [&] { return view->filesView()->summary().contains(QStringLiteral(" 4 files")); }, std::chrono::seconds(30)))
        << view->filesView()->summary().toStdString();
}

// An icon.png that is a pipe: the folder is read all the same, with no icon, and nothing is left
// waiting on the pipe once the window is gone.
TEST_F(ExportWindow, anIconThatIsAPipeNeitherStallsTheReadNorTheQuit)
{
    vellumbry::testing::TempDir folder;
    nodeServer(folder.path());
    ASSERT_EQ(::mkfifo((folder / "icon.png").c_str(), 0644), 0);
    auto view = open(folder.path());
    ASSERT_FALSE(view->isReading());
    EXPECT_FALSE(view->iconData().has_value());
    EXPECT_EQ(view->iconPreview()->accessibleName(), QStringLiteral("No icon"));
    view.reset();
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
}

TEST_F(ExportWindow, cancelClosesTheWindowAndAppearingAgainKeepsTheEdits)
{
    vellumbry::testing::TempDir folder;
    nodeServer(folder.path());
    auto view = open(folder.path());
    view->edit([](MCPBManifest& m) { m.displayName = "Edited"; });
    view->hide();
    view->show();
    app::testing::settle();
    EXPECT_EQ(view->manifest().displayName, "Edited");
    EXPECT_EQ(view->walkCount(), 1);
    view->cancelButton()->click();
    EXPECT_EQ(dismissed, 1);
}

}  // namespace
}  // namespace vellumbry::app
