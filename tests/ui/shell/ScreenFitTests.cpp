#include "ShellFixture.h"

#include "shell/AllViews.h"
#include "sheets/ClientCertificatesSection.h"
#include "sheets/SettingsView.h"
#include "request/TabStrip.h"
#include "widgets/TabButton.h"

#include "support/WaitFor.h"

#include <QLabel>
#include <QScreen>
#include <QToolButton>

namespace vellumbry::app::testing {
namespace {

struct ScreenFit : ShellFixture {
    void SetUp() override
    {
        registerAllViews(views);
        makeWindow();
    }

    // What the screen leaves a window: its available area.
    static QRect area() { return QGuiApplication::primaryScreen()->availableGeometry(); }
};

// Every wrapped note in the window has the height its lines need, and no two labels of a row lie
// over each other.
::testing::AssertionResult laidOut(QWidget* view)
{
    for (QLabel* label : view->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(view) || !label->wordWrap() || label->text().isEmpty())
            continue;
        if (label->height() < label->heightForWidth(label->width()))
            return ::testing::AssertionFailure() << "cut: " << label->text().toStdString() << " is "
                                                 << label->height() << " high of "
                                                 << label->heightForWidth(label->width());
    }
    for (const CertificateRow* row : view->findChildren<CertificateRow*>()) {
        const auto* name = row->findChild<QLabel*>(QStringLiteral("name"));
        if (name->geometry().intersects(row->detail()->geometry()))
            return ::testing::AssertionFailure() << "the name lies over " << row->detail()->text().toStdString();
    }
    return ::testing::AssertionSuccess();
}

TEST_F(ScreenFit, theSettingsLayTheirRowsOutAgainAsCertificatesComeAndGoAndScrollWithinTheScreen)
{
    window->showSettings();
    QWidget* settings = window->settingsWindow();
    ASSERT_TRUE(waitFor([&] { return settings->isVisible(); }));
    auto* view = settings->findChild<SettingsView*>();
    ASSERT_NE(view, nullptr);
    settle();
    EXPECT_TRUE(laidOut(view));

    ClientCertificate one;
    one.name = "Client One";
    one.fileName = "client.p12";
    one.hosts = { "api.example.com" };
    one.expires = ClientCertificate::Clock::now() + std::chrono::hours(24 * 400);
    ClientCertificate two = one;
    two.id = UUID::random();
    two.name = "Client Two";
    for (const std::vector<ClientCertificate>& list : { std::vector { one }, std::vector { one, two },
             std::vector<ClientCertificate> {}, std::vector { two } }) {
        model->certificates().setList(list);
        settle();
        EXPECT_EQ(view->certificates()->rows().size(), list.size());
        EXPECT_TRUE(laidOut(view)) << list.size() << " certificates";
        EXPECT_LE(settings->height(), area().height());
    }
}

// At the default size a request's tabs all stand in view, counts and all, the last of them
// (Settings, where the time-out lives) too: the row takes less room around its titles first.
TEST_F(ScreenFit, atTheDefaultSizeEveryRequestTabIsInViewCountsAndAll)
{
    Workspace& api = open("API", { { "rest.yml", "http://127.0.0.1:9/rest" }, { "query.yml", "http://127.0.0.1:9/q" } });
    for (const RequestKind kind : { RequestKind::http, RequestKind::graphql }) {
        const std::string id = kind == RequestKind::http ? "rest.yml" : "query.yml";
        APIRequest request = model->request(id, api);
        request.kind = kind;
        request.params = { Param("page", "2"), Param("size", "50") };
        request.headers = { KeyValue("Accept", "*/*"), KeyValue("X-Trace", "1"), KeyValue("X-Team", "api") };
        request.variables = { Variable("id", "7"), Variable("user", "ann") };
        request.scripts.beforeRequest = "bru.setVar('a', 1);";
        request.scripts.afterResponse = "bru.setVar('b', 2);";
        request.scripts.tests = "test('ok', () => {});";
        request.assertions = { Assertion("res.status", "eq", "200"), Assertion("res.body", "isJson", "") };
        model->updateRequest(request, api);
        select(api, "request:" + id);
        window->resize(MainWindow::defaultSize);
        // The strip of the request now shown, once laid out at the window's width.
        const QString first = kind == RequestKind::http ? QStringLiteral("Params") : QStringLiteral("Query");
        TabStrip* strip = nullptr;
        const auto shown = [&] {
            strip = nullptr;
            for (TabStrip* candidate : window->findChildren<TabStrip*>()) {
                const auto tabs = candidate->findChildren<TabButton*>();
                if (candidate->isVisible() && !tabs.isEmpty() && tabs.front()->text() == first)
                    strip = candidate;
            }
            return strip && strip->width() > 400;
        };
        ASSERT_TRUE(waitFor(shown)) << first.toStdString();
        settle();
        EXPECT_FALSE(strip->overflows()) << first.toStdString();
        EXPECT_FALSE(strip->forwardButton()->isVisible());
    }
}

} // namespace
} // namespace vellumbry::app::testing
