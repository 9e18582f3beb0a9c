#include "ShellFixture.h"

#include "shell/AllViews.h"
#include "sheets/ClientCertificatesSection.h"
#include "sheets/SettingsView.h"

#include "support/WaitFor.h"

#include <QLabel>
#include <QScreen>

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

} // namespace
} // namespace vellumbry::app::testing
