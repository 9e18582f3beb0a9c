/*
 * Resolves the shared colours against a light and a dark palette and compares the results, then
 * parses hex colours and checks the helpers that keep a widget in step with the palette around it.
 * A ThemeColor can hold a variant for each appearance and yields a plain QColor from resolve().
 * The last two tests change the palette of the whole application, so each saves it first and puts
 * it back at the end.
 */
#include "widgets/Colors.h"
#include "widgets/ThemeTint.h"

#include "support/Palettes.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace vellumbry::app {
namespace {

using testing::darkPalette;
using testing::lightPalette;

// The tolerance of 0.002 just covers rounding to 8 bits: half a step of 1/255 is about 0.00196,
// while a whole step off fails. A colour that is not opaque fails too.
void expectColor(const QColor& color, double red, double green, double blue)
{
    EXPECT_NEAR(color.redF(), red, 0.002) << color.name().toStdString();
    EXPECT_NEAR(color.greenF(), green, 0.002) << color.name().toStdString();
    EXPECT_NEAR(color.blueF(), blue, 0.002) << color.name().toStdString();
    EXPECT_EQ(color.alpha(), 255);
}

TEST(Colors, methodColorsHaveALightAndADarkVariant)
{
    struct Case {
        const char* method;
        SRGB light;
        SRGB dark;
    };
    const Case cases[] = {
        { "GET", { 0.1F, 0.46F, 0.18F }, SystemColor::darkGreen },
        { "POST", { 0.62F, 0.28F, 0 }, SystemColor::darkOrange },
        { "PUT", { 0, 0.36F, 0.78F }, { 0.35F, 0.62F, 1.0F } },
        { "PATCH", { 0.5F, 0.2F, 0.7F }, { 0.8F, 0.55F, 1.0F } },
        { "DELETE", { 0.75F, 0.12F, 0.1F }, { 1.0F, 0.45F, 0.42F } },
        { "GQL", { 0.75F, 0.1F, 0.4F }, { 1.0F, 0.5F, 0.65F } },
        { "WS", { 0, 0.42F, 0.52F }, SystemColor::darkTeal },
        { "MCP", { 0.345F, 0.337F, 0.839F }, { 0.6F, 0.6F, 1.0F } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        const ThemeColor color = methodColor(c.method);
        expectColor(color.resolve(lightPalette()), c.light.red, c.light.green, c.light.blue);
        expectColor(color.resolve(darkPalette()), c.dark.red, c.dark.green, c.dark.blue);
    }
}

TEST(Colors, otherMethodTextsAreDrawnInTheSecondaryColour)
{
    // The name is matched exactly, so lower case and a space at either end count as unknown, like
    // the empty text.
    for (const char* method : { "get", " GET", "GET ", "HEAD", "OPTIONS", "TRACE", "CONNECT", "" }) {
        SCOPED_TRACE(method);
        EXPECT_EQ(methodColor(method), ThemeColor::secondaryText());
    }
    // Secondary text is dimmer than text in both appearances, and opaque.
    for (const QPalette& palette : { lightPalette(), darkPalette() }) {
        const QColor secondary = ThemeColor::secondaryText().resolve(palette);
        const QColor window = palette.color(QPalette::Window);
        const QColor text = palette.color(QPalette::WindowText);
        EXPECT_EQ(secondary.alpha(), 255);
        // Text is darker than a light window and lighter than a dark one, so contrast is compared
        // as a distance. The bound after this keeps the dimmed text from fading into the window.
        EXPECT_LT(
            std::abs(secondary.lightnessF() - window.lightnessF()), std::abs(text.lightnessF() - window.lightnessF()));
        EXPECT_GT(std::abs(secondary.lightnessF() - window.lightnessF()), 0.25);
    }
}

TEST(Colors, statusColorsByClassTheSameInLightAndDark)
{
    struct Case {
        std::int64_t status;
        SRGB color;
    };
    const SRGB green { 0.1F, 0.46F, 0.18F }, blue { 0, 0.36F, 0.78F }, orange { 0.62F, 0.28F, 0 },
        red { 0.75F, 0.12F, 0.1F };
    // Both edges of the 2xx, 3xx and 4xx classes are tried. What lies outside 200 to 499 has to be
    // red, from 1xx and 0 to negative numbers and the largest one.
    const Case cases[] = { { 200, green }, { 299, green }, { 300, blue }, { 399, blue }, { 400, orange },
        { 499, orange }, { 199, red }, { 100, red }, { 500, red }, { 0, red }, { -1, red }, { INT64_MAX, red } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        expectColor(statusColor(c.status).resolve(lightPalette()), c.color.red, c.color.green, c.color.blue);
        expectColor(statusColor(c.status).resolve(darkPalette()), c.color.red, c.color.green, c.color.blue);
    }
}

TEST(Colors, adaptiveStatusColorsAreTheMethodColoursOfTheirClass)
{
    const std::pair<std::int64_t, const char*> cases[] = { { 200, "GET" }, { 299, "GET" }, { 300, "PUT" },
        { 399, "PUT" }, { 400, "POST" }, { 499, "POST" }, { 199, "DELETE" }, { 500, "DELETE" }, { 0, "DELETE" },
        { -1, "DELETE" } };
    for (const auto& [status, method] : cases) {
        SCOPED_TRACE(status);
        EXPECT_EQ(adaptiveStatusColor(status), methodColor(method));
    }
    // Equality with the method colours would hold even if both ignored the palette. This shows
    // that the colour for 200 changes with it, unlike that of statusColor().
    EXPECT_NE(adaptiveStatusColor(200).resolve(lightPalette()), adaptiveStatusColor(200).resolve(darkPalette()));
}

TEST(Colors, sharedColoursOfFailuresWarningsAndPasses)
{
    expectColor(errorColor.resolve(lightPalette()), 0.75, 0.12, 0.10);
    expectColor(errorColor.resolve(darkPalette()), 1.0, 0.45, 0.42);
    expectColor(warningColor.resolve(lightPalette()), 0.62, 0.28, 0.0);
    expectColor(successColor.resolve(lightPalette()), 0.10, 0.46, 0.18);
    EXPECT_EQ(warningColor.resolve(darkPalette()), SystemColor::orange.resolve(darkPalette()));
    EXPECT_EQ(successColor.resolve(darkPalette()), SystemColor::green.resolve(darkPalette()));
    // The export window's green and red are those of "GET" and "DELETE".
    EXPECT_EQ(successColor, methodColor("GET"));
    EXPECT_EQ(errorColor, methodColor("DELETE"));
}

TEST(Colors, colorFromHexTakesAHashAndSixHexDigits)
{
    struct Case {
        std::optional<std::string> text;
        std::optional<QColor> color;
    };
    // Spaces and tabs around the text are dropped, line feeds are not, and then # and six
    // characters must remain. A sign may be one of the six: +00FF0 is the number 0x0FF0, so red 0,
    // green 15 and blue 240. A minus passes with zero but not with 1. Three é are six bytes but no
    // digits, and a 0x prefix is refused.
    const Case cases[] = {
        { "#FF0000", QColor(255, 0, 0) },
        { " \t#00ff00\t ", QColor(0, 255, 0) },
        { "#1a2B3c", QColor(0x1A, 0x2B, 0x3C) },
        { "#+00FF0", QColor(0, 15, 240) },
        { "#-00000", QColor(0, 0, 0) },
        { "#-00001", std::nullopt },
        { "#0f0", std::nullopt },
        { "FF0000", std::nullopt },
        { "#GG0000", std::nullopt },
        { "#FF000", std::nullopt },
        { "#FF00000", std::nullopt },
        { "#FF0000FF", std::nullopt },
        { "\n#FF0000", std::nullopt },
        { "#FF0000\n", std::nullopt },
        { "#0x0F00", std::nullopt },
        { "#+-0F00", std::nullopt },
        { "#\xC3\xA9\xC3\xA9\xC3\xA9", std::nullopt },
        { "#", std::nullopt },
        { "", std::nullopt },
        { std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.value_or("(none)"));
        EXPECT_EQ(colorFromHex(c.text), c.color);
    }
}

TEST(Colors, aTintedLabelFollowsTheApplicationPalette)
{
    // The checks below let the test go on after a failure, so the line that restores this palette
    // is still reached.
    const QPalette before = QApplication::palette();
    QApplication::setPalette(lightPalette());
    QWidget window;
    auto* label = new QLabel(QStringLiteral("GET"), &window);
    tintText(label, methodColor("GET"));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), methodColor("GET").resolve(lightPalette()));

    QApplication::setPalette(darkPalette());
    // The new palette may reach the label only through the event loop, hence the wait; tintText()
    // itself has to take effect at once.
    EXPECT_TRUE(testing::waitFor(
        [&] { return label->palette().color(QPalette::WindowText) == methodColor("GET").resolve(darkPalette()); }));

    // The second tint has to replace the first. Were both left attached to the label, it would
    // have more than one child, and a later palette change could bring back the colour of GET.
    tintText(label, methodColor("POST"));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), methodColor("POST").resolve(darkPalette()));
    EXPECT_EQ(label->children().size(), 1);
    QApplication::setPalette(before);
}

// A widget whose palette a style sheet sets, following the palette around it: its own change of
// the palette is no change around it, so the sheet is set once per change of the palette around,
// not again on every turn of the event loop.
TEST(Colors, AStyleSheetSetByAPaletteFollowerIsSetOncePerChangeAround)
{
    const QPalette before = QApplication::palette();
    QApplication::setPalette(lightPalette());
    QWidget window;
    auto* badge = new QLabel(QStringLiteral("Tool error"), &window);
    window.show();
    int applied = 0;
    followPalette(badge, "badge", [&](const QPalette& palette) {
        ++applied;
        badge->setStyleSheet(QStringLiteral("QLabel { background: %1; }").arg(palette.color(QPalette::Text).name()));
    });
    // The first call comes with no palette change at all. The pause leaves room for repeated
    // calls, which a wait for the first one would miss.
    testing::settle(std::chrono::milliseconds(200));
    EXPECT_EQ(applied, 1);

    QApplication::setPalette(darkPalette());
    EXPECT_TRUE(testing::waitFor([&] { return badge->styleSheet().contains(darkPalette().color(QPalette::Text).name()); }));
    // The wait ends as soon as the dark colour is in the sheet, so further calls get the same time
    // to show up before the count is taken.
    testing::settle(std::chrono::milliseconds(200));
    EXPECT_EQ(applied, 2);
    QApplication::setPalette(before);
}

} // namespace
} // namespace vellumbry::app
