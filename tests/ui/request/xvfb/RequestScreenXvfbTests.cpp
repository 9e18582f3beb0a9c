// The request screen in the real app under Xvfb: keys typed and clicks made as a person makes
// them, the results read back from the files the app writes and from a local server it sends
// to, and screenshots of each step.

#include "RunningApp.h"

#include "support/LocalHTTPServer.h"
#include "support/PictureSearch.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"
#include "support/XWindows.h"
#include "support/XdoTool.h"

#include "widgets/TabButton.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLocale>
#include <QPalette>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>

namespace vellumbry::app::testing {

namespace {

using vellumbry::testing::LocalHTTPServer;
using vellumbry::testing::TempDir;

std::string fileText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// Every file under a folder with its bytes.
std::map<std::string, std::string> snapshot(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            files[entry.path().lexically_relative(folder).string()] = fileText(entry.path());
    }
    return files;
}

// A collection of one request, written as a person's editor would have left it.
void writeCollection(const std::filesystem::path& folder, const std::string& url)
{
    writeFile(folder / "opencollection.yml", "opencollection: 1.0.0\n\ninfo:\n  name: Xvfb API\n");
    writeFile(folder / "Create item.yml",
        "info:\n"
        "  name: Create item\n"
        "  type: http\n"
        "  seq: 1\n"
        "\n"
        "http:\n"
        "  method: POST\n"
        "  url: "
            + url
            + "\n"
              "  headers:\n"
              "    - name: Accept\n"
              "      value: application/json\n"
              "  body:\n"
              "    type: json\n"
              "    data: |-\n"
              "      {\n"
              "        \"name\": \"Lamp\"\n"
              "      }\n");
}

// The colour the chosen request tab sits on, as the app paints it with this palette.
// Whether the top of the window shows the yellow wash of the conversion banner.
bool hasBannerYellow(const QImage& shown)
{
    for (int y = 0; y < std::min(shown.height(), 120); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QColor pixel = shown.pixelColor(x, y);
            if (pixel.red() > 200 && pixel.green() > 190 && pixel.blue() < 200 && pixel.red() - pixel.blue() > 25)
                return true;
        }
    }
    return false;
}

QColor tabHighlight()
{
    const QPalette palette = QApplication::palette();
    QColor over = palette.color(QPalette::Highlight);
    const QColor under = palette.color(QPalette::Window);
    const double alpha = 0.35;
    return QColor::fromRgbF(float(over.redF() * alpha + under.redF() * (1 - alpha)),
        float(over.greenF() * alpha + under.greenF() * (1 - alpha)),
        float(over.blueF() * alpha + under.blueF() * (1 - alpha)));
}

class RequestScreenUnderX : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!XdoTool::available())
            GTEST_SKIP() << "needs an X display and xdotool (run under scripts/with-xvfb.sh)";
    }
};

TEST_F(RequestScreenUnderX, aQueryTypedIntoTheURLBecomesARowAndReachesTheFileAloneAfterThePause)
{
    TempDir temp;
    const auto collection = temp / "api";
    writeCollection(collection, "http://127.0.0.1:9/items");
    const std::string before = fileText(collection / "Create item.yml");
    RunningApp app({ collection });
    ASSERT_TRUE(app.start(QStringLiteral("Create item"))) << "the request was not shown";
    app.screenshot(QStringLiteral("request-screen-shown"));

    // Go to URL selects the address; End puts the caret after it.
    app.keys({ QStringLiteral("ctrl+l"), QStringLiteral("End") });
    app.type(QStringLiteral("?q=1"));
    // Saved once the keys have paused for a while, not before.
    ASSERT_TRUE(waitFor([&] { return fileText(collection / "Create item.yml") != before; }, std::chrono::seconds(10)))
        << "the edit never reached the file";
    const std::string after = fileText(collection / "Create item.yml");
    app.screenshot(QStringLiteral("request-screen-query-typed"));

    // The URL line holds the query and the rows have one row q=1; every line of the file before
    // is there still, in order, but the URL's.
    EXPECT_NE(after.find("url: http://127.0.0.1:9/items?q=1\n"), std::string::npos) << after;
    EXPECT_NE(after.find("name: q"), std::string::npos) << after;
    EXPECT_NE(after.find("value: \"1\""), std::string::npos) << after;
    const auto old = lines(before);
    const auto now = lines(after);
    std::size_t at = 0;
    for (const std::string& line : old) {
        if (line.find("url:") != std::string::npos)
            continue;
        while (at < now.size() && now[at] != line)
            ++at;
        EXPECT_LT(at, now.size()) << "lost or moved: " << line << "\nin:\n" << after;
    }
}

TEST_F(RequestScreenUnderX, ctrlReturnInTheJSONBodySendsTheRequest)
{
    std::mutex lock; // guards `received`: the server answers on its own threads
    std::vector<LocalHTTPServer::Request> received;
    LocalHTTPServer server([&](const LocalHTTPServer::Request& request) {
        const std::lock_guard guard(lock);
        received.push_back(request);
        return LocalHTTPServer::Response { 201, { { "Content-Type", "application/json" } }, "{\"id\": 7}" };
    });
    TempDir temp;
    const auto collection = temp / "api";
    writeCollection(collection, server.url("/items"));
    RunningApp app({ collection });
    ASSERT_TRUE(app.start(QStringLiteral("Create item")));

    // The Body tab: the one after the chosen Params tab, as wide as its title makes it.
    const QColor highlight = tabHighlight();
    const auto params = highlightedTab(app.screenshot(QStringLiteral("json-body-before")), 0, highlight);
    ASSERT_TRUE(params) << "no chosen tab found";
    const int bodyWidth = TabButton(QStringLiteral("Body")).sizeHint().width();
    app.click({ params->right() + 2 + bodyWidth / 2, params->center().y() });
    // The click reaches the app, and the app draws its answer, in their own time.
    std::optional<QRect> body;
    ASSERT_TRUE(waitFor(
        [&] {
            body = highlightedTab(app.screenshot(QStringLiteral("json-body-tab")), 0, highlight);
            return body && body->left() > params->right();
        },
        std::chrono::seconds(30)))
        << "the Body tab was not chosen";

    // Into the JSON text, well below the mode bar, and send from there.
    app.click({ body->left() + 80, body->bottom() + 160 });
    app.keys({ QStringLiteral("ctrl+Return") });
    ASSERT_TRUE(waitFor(
        [&] {
            const std::lock_guard guard(lock);
            return !received.empty();
        },
        std::chrono::seconds(10)))
        << "nothing reached the server";
    app.screenshot(QStringLiteral("json-body-sent"));
    const std::lock_guard guard(lock);
    EXPECT_EQ(received.front().method, "POST");
    EXPECT_EQ(received.front().target, "/items");
    EXPECT_NE(received.front().body.find("\"Lamp\""), std::string::npos) << received.front().body;
}

TEST_F(RequestScreenUnderX, goToURLSelectsTheAddressSoTypingReplacesIt)
{
    TempDir temp;
    const auto collection = temp / "api";
    writeCollection(collection, "http://127.0.0.1:9/items");
    RunningApp app({ collection });
    ASSERT_TRUE(app.start(QStringLiteral("Create item")));

    app.keys({ QStringLiteral("ctrl+l") });
    app.type(QStringLiteral("http://127.0.0.1:9/other"));
    ASSERT_TRUE(waitFor([&] { return fileText(collection / "Create item.yml").find("/other") != std::string::npos; },
        std::chrono::seconds(10)))
        << "the typed URL never reached the file";
    app.screenshot(QStringLiteral("go-to-url-replaced"));
    const std::string after = fileText(collection / "Create item.yml");
    EXPECT_NE(after.find("url: http://127.0.0.1:9/other\n"), std::string::npos) << after;
}

// Where the app shows a widget drawn here alike, once it does.
std::optional<QRect> findOnScreen(RunningApp& app, QWidget& widget)
{
    widget.resize(widget.sizeHint());
    const QImage picture = pictureOf(widget);
    std::vector<QRect> found;
    waitFor([&] { return !(found = findPicture(XWindows::grab(app.process().window()), picture)).empty(); },
        std::chrono::seconds(20));
    return found.empty() ? std::nullopt : std::optional(found.front());
}

TEST_F(RequestScreenUnderX, theSettingsTabShowsTheNumbersTheRequestSends)
{
    TempDir temp;
    const auto collection = temp / "api";
    writeCollection(collection, "http://127.0.0.1:9/items");
    // A round time-out, and more redirects than the stepper offers, as a file may hold them.
    writeFile(collection / "Create item.yml",
        fileText(collection / "Create item.yml")
            + "\nsettings:\n  encodeUrl: true\n  timeout: 60000\n  followRedirects: true\n  maxRedirects: 50\n");
    RunningApp app({ collection });
    // The editor wide enough for every tab, the last one (Settings) included.
    app.process().writeSettings({ { "requestSplitFraction", 0.75 } }, { collection });
    ASSERT_TRUE(app.start(QStringLiteral("Create item")));

    TabButton settingsTab(QStringLiteral("Settings"));
    const auto tab = findOnScreen(app, settingsTab);
    ASSERT_TRUE(tab) << "no Settings tab on screen";
    app.click(tab->center());

    QLabel redirects(QStringLiteral("At most 50 redirects"));
    EXPECT_TRUE(findOnScreen(app, redirects)) << "the label does not name the 50 redirects a send follows";
    QLabel timeoutLabel(QStringLiteral("Timeout (milliseconds, 0 for the default)"));
    const auto timeoutRow = findOnScreen(app, timeoutLabel);
    ASSERT_TRUE(timeoutRow) << "no time-out row on screen";
    app.screenshot(QStringLiteral("request-settings-tab"));

    // The field right of its label, read as a person copies it.
    app.click({ timeoutRow->right() + 80, timeoutRow->center().y() });
    QString shown;
    waitFor(
        [&] {
            QGuiApplication::clipboard()->clear();
            app.keys({ QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c") });
            shown = QGuiApplication::clipboard()->text();
            return !shown.isEmpty();
        },
        std::chrono::seconds(20));
    EXPECT_EQ(shown.toStdString(), QLocale().toString(60000).toStdString()) << "in the locale's own digits";
}

// Whichever file of the folder holds this text, other than `except`.
std::optional<std::filesystem::path> fileHolding(
    const std::filesystem::path& folder, const std::string& text, const std::set<std::string>& except)
{
    for (const auto& [name, bytes] : snapshot(folder)) {
        if (!except.contains(name) && bytes.find(text) != std::string::npos)
            return folder / name;
    }
    return std::nullopt;
}

TEST_F(RequestScreenUnderX, aNewAndADuplicatedRequestTakeTheKeysInTheirURL)
{
    TempDir temp;
    const auto collection = temp / "api";
    writeCollection(collection, "http://127.0.0.1:9/items");
    RunningApp app({ collection });
    ASSERT_TRUE(app.start(QStringLiteral("Create item")));

    // Ctrl+N, and the keys typed next are the new request's URL, with no click in between.
    app.keys({ QStringLiteral("ctrl+n") });
    app.type(QStringLiteral("http://127.0.0.1:9/fresh"));
    std::optional<std::filesystem::path> fresh;
    EXPECT_TRUE(
        waitFor([&] { return (fresh = fileHolding(collection, "http://127.0.0.1:9/fresh", {})).has_value(); },
            std::chrono::seconds(10)))
        << "the typed URL did not reach a new request";
    app.screenshot(QStringLiteral("new-request-typed"));

    // Ctrl+D copies the shown request; the copy's URL takes the keys as well.
    app.keys({ QStringLiteral("ctrl+d") });
    app.type(QStringLiteral("/copy"));
    std::set<std::string> before;
    if (fresh)
        before.insert(fresh->lexically_relative(collection).string());
    EXPECT_TRUE(
        waitFor([&] { return fileHolding(collection, "http://127.0.0.1:9/fresh/copy", before).has_value(); },
            std::chrono::seconds(10)))
        << "the typed text did not reach the copy";
    app.screenshot(QStringLiteral("duplicated-request-typed"));
}

TEST_F(RequestScreenUnderX, aBruCollectionShowsItsBannerAndTypedKeysChangeNoFile)
{
    TempDir temp;
    const auto collection = temp / "bru";
    std::filesystem::copy(std::filesystem::path(VELLUMBRY_FIXTURES) / "collections" / "bru", collection,
        std::filesystem::copy_options::recursive);
    const auto before = snapshot(collection);
    RunningApp app({ collection });
    ASSERT_TRUE(app.start(QString()));
    // The banner's yellow wash and the chosen Params tab are on screen once the window has
    // drawn, which on a loaded machine comes a while after it maps.
    QImage shown;
    const bool drawn = waitFor(
        [&] {
            shown = XWindows::grab(app.process().window()).convertToFormat(QImage::Format_RGB32);
            return hasBannerYellow(shown) && highlightedTab(shown, 0, tabHighlight()).has_value();
        },
        std::chrono::seconds(20));
    app.screenshot(QStringLiteral("bru-banner"));
    EXPECT_TRUE(hasBannerYellow(shown)) << "no banner";
    EXPECT_TRUE(drawn) << "the window did not draw its banner and tabs";

    app.keys({ QStringLiteral("ctrl+l") });
    app.type(QStringLiteral("?typed=1"));
    // And into the value of the first query row, below the chosen Params tab.
    const auto params = highlightedTab(shown, 0, tabHighlight());
    ASSERT_TRUE(params) << "no chosen tab found";
    app.click({ params->left() + 300, params->bottom() + 62 });
    app.type(QStringLiteral("abc"));
    app.keys({ QStringLiteral("BackSpace"), QStringLiteral("space") });
    app.keys({ QStringLiteral("ctrl+s") });
    settle(std::chrono::milliseconds(2000));
    app.screenshot(QStringLiteral("bru-after-keys"));
    EXPECT_EQ(snapshot(collection), before);
}

} // namespace

} // namespace vellumbry::app::testing
