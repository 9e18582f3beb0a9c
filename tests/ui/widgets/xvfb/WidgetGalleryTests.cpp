// Every shared widget in one real window, light and dark, clicked and typed into as a person
// would, and photographed: the pictures are for looking at; the checks catch clipped texts.
#include "widgets/CodeEditor.h"
#include "widgets/CodeTextEdit.h"
#include "widgets/CodeView.h"
#include "widgets/EmptyStatePanel.h"
#include "widgets/FindBar.h"
#include "widgets/RateLimitBadge.h"
#include "widgets/RevealableSecureField.h"
#include "widgets/RowsTable.h"
#include "widgets/SectionTitle.h"
#include "widgets/TabButton.h"

#include "model/JSONFormatter.h"
#include "model/RequestRows.h"

#include "support/Palettes.h"
#include "support/Screenshot.h"
#include "support/WaitFor.h"
#include "support/XdoTool.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vellumbry::app {
namespace {

using namespace testing;

// A window with the shared widgets in two columns, shown and active once the constructor returns.
// The window owns the widgets through its layouts; the pointers kept here only let the test reach
// them.
struct Gallery {
    // The table's callbacks capture this, so a Gallery has to stay where it was built; its QWidget
    // member already rules out copying.
    Gallery()
    {
        window.setWindowTitle(QStringLiteral("Shared widgets"));
        auto* columns = new QHBoxLayout(&window);
        auto* left = new QVBoxLayout;
        auto* right = new QVBoxLayout;
        columns->addLayout(left, 1);
        columns->addLayout(right, 1);

        auto* tabs = new QHBoxLayout;
        tabs->setSpacing(2);
        for (auto [title, count, selected] :
            { std::tuple { "Params", std::optional<int>(2), false }, std::tuple { "Body", std::optional<int>(), true },
                std::tuple { "Headers", std::optional<int>(12), false },
                std::tuple { "Auth", std::optional<int>(), false } }) {
            auto* tab = new TabButton(QString::fromLatin1(title), count, selected);
            tabs->addWidget(tab);
            tabButtons.push_back(tab);
        }
        tabs->addStretch(1);
        // The buttons were made without a parent; adding their row to a layout of the window hands
        // them over to it.
        left->addLayout(tabs);

        left->addWidget(new SectionTitle(QStringLiteral("Headers")));
        headers = new RowsTable({ QStringLiteral("Header"), QStringLiteral("Name"), QStringLiteral("Value") });
        // The table keeps its data in rows: the first callback reads them, the second stores the
        // edited ones and the third makes the blank row for an addition. The test can therefore
        // check typing by looking at rows.
        bindRows<KeyValue>(
            *headers, [this] { return rows; }, [this](std::vector<KeyValue> edited) { rows = std::move(edited); },
            [] { return KeyValue(); });
        left->addWidget(headers);

        left->addWidget(new SectionTitle(QStringLiteral("Client certificate")));
        secret = new RevealableSecureField(QStringLiteral("Password"), QStringLiteral("password"));
        left->addWidget(secret);

        left->addWidget(new SectionTitle(QStringLiteral("Rate limit")));
        // A fixed moment, also handed to the badges as their clock, keeps the pictures the same
        // from run to run: the reset at 1700000090 is always 90 seconds away. The other two badges
        // show a reading without a reset time and one without any headers.
        const Instant now(std::chrono::seconds(1'700'000'000));
        left->addWidget(new RateLimitBadge(
            RateLimitReading::read({ { "X-RateLimit-Limit", "100" }, { "X-RateLimit-Remaining", "50" },
                                       { "X-RateLimit-Reset", "1700000090" } },
                200, "api.example.com", now),
            [now] { return now; }));
        left->addWidget(new RateLimitBadge(
            RateLimitReading::read(
                { { "X-RateLimit-Limit", "100" }, { "X-RateLimit-Remaining", "3" } }, 200, "api.example.com", now),
            [now] { return now; }));
        left->addWidget(
            new RateLimitBadge(RateLimitReading::read({}, 200, "api.example.com", now), [now] { return now; }));

        left->addWidget(new SectionTitle(QStringLiteral("Script")));
        editor = new CodeEditor(CodeEditor::Language::javascript);
        editor->setText(QStringLiteral("// after the response\nconst body = res.getBody();\nif (body.count > 10) {\n"
                                       "  bru.setVar(\"next\", \"{{base}}/page/2\");\n}\n"));
        left->addWidget(editor, 1);

        right->addWidget(new SectionTitle(QStringLiteral("Response")));
        view = new CodeView;
        const auto tokens = JSONFormatter::tokens(
            R"({"id": 42, "name": "Vellumbry", "ok": true, "score": -1.5e3, "tags": ["api", "http"], "owner": null})");
        view->setText(attributedJSON(*tokens));
        right->addWidget(view, 1);
        auto* empty = new EmptyStatePanel(QStringLiteral("Not Connected"), "point.3.connected.trianglepath.dotted",
            QStringLiteral("Connect (Ctrl+Return), then send messages from the left."));
        empty->setAction(QStringLiteral("Connect"), [] {});
        right->addWidget(empty, 1);

        window.resize(1040, 700);
        window.move(20, 20);
        window.show();
        // EXPECT and not ASSERT, since a fatal GoogleTest assertion returns from its function with
        // an expression, which a constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Real key presses go to the active window, so the test must not start typing before this
        // one is.
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Labels whose text does not fit them (a wrapping label wraps instead).
    std::vector<QString> clippedLabels() const
    {
        std::vector<QString> clipped;
        // The search goes through all levels, so labels inside the composite widgets are measured
        // too, each against the width of its text on one line.
        for (const QLabel* label : window.findChildren<QLabel*>()) {
            if (label->isVisible() && !label->wordWrap() && !label->text().isEmpty()
                && label->width() < label->fontMetrics().horizontalAdvance(label->text()))
                clipped.push_back(label->text());
        }
        // A tab button is held against its size hint instead, the width it asks for as a whole.
        for (const TabButton* tab : tabButtons) {
            if (tab->width() < tab->sizeHint().width())
                clipped.push_back(tab->text());
        }
        return clipped;
    }

    QWidget window;
    std::vector<KeyValue> rows { KeyValue("Accept", "application/json"), KeyValue("Authorization", "Bearer {{token}}"),
        KeyValue("X-Trace", "on", false) };
    std::vector<TabButton*> tabButtons;
    RowsTable* headers = nullptr;
    RevealableSecureField* secret = nullptr;
    CodeEditor* editor = nullptr;
    CodeView* view = nullptr;
};

TEST(WidgetGallery, everyWidgetUsedByHandInLightAndDark)
{
    ASSERT_TRUE(XdoTool::available()) << "run under scripts/with-xvfb.sh";
    const QPalette before = QApplication::palette();
    // Set before the gallery is built, so the widgets start out light; the dark palette later
    // reaches them while they are on show.
    QApplication::setPalette(lightPalette());
    Gallery gallery;

    // A new header typed in by hand.
    XdoTool::click(gallery.headers->findChildren<QToolButton*>().first());
    // Three rows to begin with and one added by the click. The checks of rows[3] below rely on it.
    ASSERT_EQ(gallery.rows.size(), 4U);
    settle();
    std::vector<QLineEdit*> fields;
    for (QLineEdit* field : gallery.headers->findChildren<QLineEdit*>()) {
        if (field->isVisible())
            fields.push_back(field);
    }
    // findChildren goes by the object tree, not by place on screen, so the fields are sorted top
    // to bottom, then left to right. Four rows of two fields make eight, and 6 and 7 are the name
    // and value of the new fourth row.
    std::sort(fields.begin(), fields.end(), [](QLineEdit* a, QLineEdit* b) {
        return a->mapToGlobal(QPoint()).y() != b->mapToGlobal(QPoint()).y()
            ? a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y()
            : a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
    });
    ASSERT_EQ(fields.size(), 8U);
    XdoTool::click(fields[6]);
    XdoTool::type(QStringLiteral("Cache-Control"));
    XdoTool::click(fields[7]);
    XdoTool::type(QStringLiteral("no-cache"));
    EXPECT_EQ(gallery.rows[3].name, "Cache-Control");
    EXPECT_EQ(gallery.rows[3].value, "no-cache");

    // A password typed, then shown with the eye.
    XdoTool::click(gallery.secret->field());
    XdoTool::type(QStringLiteral("hunter2"));
    EXPECT_EQ(gallery.secret->text(), QStringLiteral("hunter2"));
    // Photographed before the eye is pressed, so the picture shows the field in its hidden state.
    const QImage masked = screenshot(&gallery.window, QStringLiteral("gallery-light"));
    XdoTool::click(gallery.secret->revealButton());
    EXPECT_TRUE(gallery.secret->isRevealed());
    // Pressing the eye must leave the keyboard in the field, so that typing can go on.
    EXPECT_TRUE(gallery.secret->field()->hasFocus());

    // The find bar of the response, opened with the keyboard.
    XdoTool::click(gallery.view->textView());
    XdoTool::key({ QStringLiteral("ctrl+f") });
    ASSERT_TRUE(gallery.view->findBar()->isVisible());
    // Nothing is clicked in between, so this works only if opening the find bar also moves the
    // keyboard into it. The word occurs once in the response, among the tags.
    XdoTool::type(QStringLiteral("http"));
    EXPECT_EQ(gallery.view->textView()->textCursor().selectedText(), QStringLiteral("http"));
    settle(std::chrono::milliseconds(200));
    // The message is put together only when the check fails, so front() is never asked of an empty
    // list.
    EXPECT_TRUE(gallery.clippedLabels().empty()) << gallery.clippedLabels().front().toStdString();
    screenshot(&gallery.window, QStringLiteral("gallery-light-revealed-find"));

    QApplication::setPalette(darkPalette());
    settle(std::chrono::milliseconds(300));
    EXPECT_TRUE(gallery.clippedLabels().empty());
    screenshot(&gallery.window, QStringLiteral("gallery-dark"));
    // The palette belongs to the whole application, so the one found at the start is put back for
    // the tests that follow.
    QApplication::setPalette(before);
}

} // namespace
} // namespace vellumbry::app
