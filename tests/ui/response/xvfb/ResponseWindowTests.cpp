// The response side in windows of the test's own on a display: the tabs and bodies the real
// app's tests (ResponseAppTests.cpp) have no local server or appearance for: test results, the
// console, images, binary bodies and the dark palette. Screenshots of each are saved for looking
// at.
#include "response/BodyTextView.h"
#include "response/BodyView.h"
#include "response/ResponseContent.h"

#include "widgets/CodeTheme.h"

#include "app/AppFakes.h"
#include "support/Palettes.h"
#include "support/Screenshot.h"
#include "support/WaitFor.h"
#include "support/XdoTool.h"

#include <QApplication>
#include <QBuffer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vellumbry::app::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto patience = 20s;

// Whether a picture holds a pixel near this colour.
bool shows(const QImage& picture, const QColor& colour)
{
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green())
                    + std::abs(pixel.blue() - colour.blue())
                < 24)
                return true;
        }
    }
    return false;
}

// An app model for the views, each shown in a window of its own.
struct ResponseWindow : ::testing::Test {
    AppHarness harness;
    std::unique_ptr<AppModel> model;
    // The palette a test may change, given back for the tests after it (which draw pictures of
    // text to find in the app's window).
    const QPalette startPalette = QApplication::palette();

    void SetUp() override
    {
        ASSERT_TRUE(XdoTool::available()) << "run under scripts/with-xvfb.sh";
        model = harness.start();
    }
    void TearDown() override { QApplication::setPalette(startPalette); }
};

// The real app shows the light palette only: the coloured body in the dark one, in a window here.
TEST_F(ResponseWindow, aJsonBodyIsColouredInTheDarkPalette)
{
    QApplication::setPalette(darkPalette());
    model->setResponseTab(ResponseTab::body);
    HTTPResponse json(200);
    json.headers = { { "Content-Type", "application/json" } };
    json.body = R"({"a":[1,2]})";
    QWidget frame;
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* content = new ResponseContent(*model, std::make_shared<const HTTPResponse>(json), {}, &frame);
    layout->addWidget(content);
    frame.resize(720, 420);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    auto* body = qobject_cast<BodyView*>(content->tabView());
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(waitFor([&] { return body->shownShape() && !body->isRendering(); }, patience));
    settle(150ms);
    const QPalette palette = body->textView()->palette();
    const QImage shown = screenshot(&frame, "response-json-pretty-dark");
    EXPECT_TRUE(shows(shown, codeColor(CodeRole::key).resolve(palette))) << "the key colour";
    EXPECT_TRUE(shows(shown, codeColor(CodeRole::number).resolve(palette))) << "the number colour";
}

// The tabs a send with scripts fills, an image and a binary body, each photographed in a window.
TEST_F(ResponseWindow, testsConsoleImagesAndBinaryBodies)
{
    QImage picture(160, 90, QImage::Format_RGB32);
    picture.fill(QColor(30, 120, 200));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");

    struct Shot {
        const char* name;
        HTTPResponse response;
        ResponseTab tab;
    };
    HTTPResponse image(200);
    image.headers = { { "Content-Type", "image/png" } };
    image.body = png.toStdString();
    HTTPResponse binary(200);
    binary.headers = { { "Content-Type", "application/octet-stream" } };
    binary.body = std::string("\0\1\2\3", 4);
    HTTPResponse text(404);
    text.headers
        = { { "Content-Type", "text/html" }, { "X-Long-Header-Name-That-Wraps-In-Its-Column", "<b>kept</b>" } };
    text.body = "<html><b>Not here</b></html>";
    ResponseExtras extras { { TestResult("status is 200", false, "expected 404 to equal 200"),
                                TestResult("has body", true) },
        { LogLine("log", "hello"), LogLine("warn", "slow answer"), LogLine("error", "bad field") },
        { "TypeError: x is undefined" }, false, {}, std::nullopt };
    for (const Shot& shot : std::vector<Shot> { { "response-image", image, ResponseTab::body },
             { "response-binary", binary, ResponseTab::body }, { "response-tests", text, ResponseTab::tests },
             { "response-console", text, ResponseTab::console }, { "response-headers", text, ResponseTab::headers } }) {
        model->setResponseTab(shot.tab);
        QWidget frame;
        auto* layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* content
            = new ResponseContent(*model, std::make_shared<const HTTPResponse>(shot.response), extras, &frame);
        layout->addWidget(content);
        frame.resize(720, 420);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        if (shot.tab == ResponseTab::body) {
            auto* body = qobject_cast<BodyView*>(content->tabView());
            ASSERT_TRUE(waitFor([&] { return body->shownShape().has_value(); }, patience));
        }
        settle(150ms);
        screenshot(&frame, shot.name);
    }
}

} // namespace
} // namespace vellumbry::app::testing
