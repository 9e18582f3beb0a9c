/*
 * Checks the settings window against the places where a setting must arrive: the model's
 * preferences and the JSON file behind them. The rules for reading and wording values are tested
 * first, without a window. The other tests show the view, work its controls and read the results
 * back. For cookies a local HTTP server notes what the client sends, and for history the entries
 * are recorded straight into the model.
 */
#include "SheetTestSupport.h"

#include "sheets/ClientCertificatesSection.h"
#include "sheets/SettingsRules.h"
#include "sheets/SettingsView.h"

#include "support/AccessibleActions.h"
#include "support/TestHTTPServer.h"
#include "widgets/ViewRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <mutex>

namespace vellumbry::app::testing {
namespace {

// The settings file as the app wrote it.
QJsonObject storedSettings(const std::filesystem::path& file)
{
    // Text that is no JSON gives an empty object, in which any key reads as false or 0.
    return QJsonDocument::fromJson(QByteArray::fromStdString(fileText(file))).object();
}

// Shows the view as a window of its own instead of in the dialog that showSheet makes, so this
// fixture has to delete it itself.
class SettingsWindow : public SheetTest {
protected:
    void TearDown() override
    {
        // The view was built on the model, so it has to go before the base class resets the model.
        delete view;
        // The default locale belongs to the whole process. Without this line the German one would
        // carry over into later tests.
        QLocale::setDefault(QLocale::c());
        SheetTest::TearDown();
    }
    SettingsView* show()
    {
        // Nothing happens here on the first call, when the pointer is null. A later call replaces
        // the window.
        delete view;
        view = new SettingsView(*model, views);
        view->show();
        settle();
        return view;
    }
    void type(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->setText(text);
        // QLineEdit sends textEdited only for a person's typing, not for setText, so the test
        // sends it itself.
        emit field->textEdited(text);
    }

    ViewRegistry views;
    QPointer<SettingsView> view;
};

TEST(SettingsRulesText, theTimeOutReadsAndShowsInTheUsersLocale)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    struct Case {
        const char* text;
        QLocale locale;
        std::optional<double> seconds;
    };
    // The locale decides what the signs mean: in German the comma starts the decimals and the dot
    // groups thousands, so "1.000,5" is 1000.5. Zero and negative numbers are read as they stand.
    // Letters, empty text and "inf" give no value at all.
    const Case cases[] = {
        { "2,5", german, 2.5 },
        { "2.5", english, 2.5 },
        { "1.000,5", german, 1000.5 },
        { "0", english, 0.0 },
        { "-3", english, -3.0 },
        { "abc", german, std::nullopt },
        { "", english, std::nullopt },
        { "inf", english, std::nullopt },
    };
    for (const Case& entry : cases)
        EXPECT_EQ(SettingsRules::parseTimeout(QString::fromUtf8(entry.text), entry.locale), entry.seconds)
            << entry.text;
    EXPECT_EQ(SettingsRules::timeoutText(2.5, german), QStringLiteral("2,5"));
    // No grouping dot on the way out: 1000 shows as "1000", not "1.000". The count in the history
    // message below is written the same way.
    EXPECT_EQ(SettingsRules::timeoutText(1000, german), QStringLiteral("1000"));
    EXPECT_EQ(SettingsRules::clearHistoryMessage(1500),
        QStringLiteral("Removes the 1500 requests and responses kept on this computer. This can\u2019t be undone."));
}

TEST_F(SettingsWindow, aGermanTimeOutIsStoredAndTextThatIsNoNumberChangesNothing)
{
    // Set before the view is built, so that its first text is already made under the German
    // locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    show();
    EXPECT_EQ(view->timeoutField()->text(), QStringLiteral("60"));
    type(view->timeoutField(), QStringLiteral("2,5"));
    EXPECT_EQ(model->prefs().timeout(), 2.5);
    EXPECT_EQ(storedSettings(harness.settingsFile()).value("timeout").toDouble(), 2.5);
    // The unit makes the whole text unreadable as a number. The stored 2.5 stays, rather than
    // being taken from the part in front.
    type(view->timeoutField(), QStringLiteral("2,5 s"));
    EXPECT_EQ(model->prefs().timeout(), 2.5);
    // Leaving the field replaces the unreadable text with the stored value, written in the user's
    // locale.
    emit view->timeoutField()->editingFinished();
    EXPECT_EQ(view->timeoutField()->text(), QStringLiteral("2,5"));
}

TEST_F(SettingsWindow, switchesAndTheKeepPickerWriteTheSettingsFile)
{
    show();
    view->allowInsecureSwitch()->click();
    view->responseBelowSwitch()->click();
    view->keepPicker()->setCurrentIndex(2);
    // QComboBox sends activated only for a person's choice, so setting the index has to be
    // followed by the signal. Index 2 is the choice for 2000 entries.
    emit view->keepPicker()->activated(2);
    const QJsonObject stored = storedSettings(harness.settingsFile());
    EXPECT_TRUE(stored.value("allowInsecure").toBool());
    EXPECT_TRUE(stored.value("responseBelow").toBool());
    EXPECT_EQ(stored.value("historyLimit").toInt(), 2000);
    EXPECT_TRUE(model->prefs().responseBelow());

    // A limit that is none of the choices stays and shows no choice.
    model->prefs().setHistoryLimit(300);
    // An index of -1 is how QComboBox says that nothing is selected.
    EXPECT_EQ(view->keepPicker()->currentIndex(), -1);
    // The other direction: a preference changed elsewhere moves the switch in the open window.
    model->prefs().setAllowInsecure(false);
    EXPECT_FALSE(view->allowInsecureSwitch()->isChecked());
}

// A screen reader's Toggle changes a box without a click: the setting follows the box all the
// same, both ways.
TEST_F(SettingsWindow, switchesToggledByAScreenReaderWriteTheSettingsFile)
{
    show();
    ASSERT_TRUE(toggleAsAssistiveTechnology(view->allowInsecureSwitch()));
    ASSERT_TRUE(toggleAsAssistiveTechnology(view->responseBelowSwitch()));
    EXPECT_TRUE(model->prefs().allowInsecure());
    EXPECT_TRUE(model->prefs().responseBelow());
    QJsonObject stored = storedSettings(harness.settingsFile());
    EXPECT_TRUE(stored.value("allowInsecure").toBool());
    EXPECT_TRUE(stored.value("responseBelow").toBool());

    ASSERT_TRUE(toggleAsAssistiveTechnology(view->allowInsecureSwitch()));
    EXPECT_FALSE(model->prefs().allowInsecure());
    // The file is read again here, since the object read above still holds the values from before
    // the second toggle.
    EXPECT_FALSE(storedSettings(harness.settingsFile()).value("allowInsecure").toBool());
}

TEST_F(SettingsWindow, clearCookiesEmptiesTheJar)
{
    std::mutex mutex;
    std::vector<std::optional<std::string>> cookies;
    vellumbry::testing::TestHTTPServer server([&](vellumbry::testing::TestHTTPServer::Exchange& exchange) {
        {
            // The handler and the test body share the list. The inner block lets the lock go
            // before the answer is sent.
            std::lock_guard lock(mutex);
            cookies.push_back(exchange.request.header("Cookie"));
        }
        if (exchange.request.target == "/set")
            exchange.respond(200, { { "Set-Cookie", "session=abc; Path=/" } });
        else
            exchange.respond(200);
    });
    const auto get = [&](const std::string& path) {
        PreparedRequest request;
        request.method = "GET";
        request.url = server.url(path);
        // Sent through the model's own client, because that is the one whose cookie jar the button
        // empties.
        model->runner()->client()->send(request);
    };
    show();
    get("/set");
    get("/before");
    view->clearCookiesButton()->click();
    get("/after");
    std::lock_guard lock(mutex);
    // The checks below use fixed places in the list, so a wrong number of requests has to end the
    // test here.
    ASSERT_EQ(cookies.size(), 3U);
    // This shows that the cookie was kept and sent back. Without it, the missing header after the
    // click would prove nothing.
    EXPECT_EQ(cookies[1], "session=abc");
    EXPECT_EQ(cookies[2], std::nullopt);
}

TEST_F(SettingsWindow, clearHistoryAsksWithTheCountAndIsOffWithoutHistory)
{
    Workspace& workspace = openFolder("Shop", { { "a.yml", "https://a.test" } });
    show();
    EXPECT_FALSE(view->clearHistoryButton()->isEnabled());
    // Recorded while the window is open, so the button has to follow the history without the view
    // being built again.
    for (int sent = 0; sent < 3; ++sent)
        model->recordHistory(workspace, model->request("a.yml", workspace), "https://a.test", std::nullopt, "x");
    EXPECT_TRUE(view->clearHistoryButton()->isEnabled());

    view->clearHistoryButton()->click();
    // The click returns while the question is still open, which lets the test read it and press
    // its buttons.
    ASSERT_NE(view->clearHistoryQuestion(), nullptr);
    EXPECT_EQ(view->clearHistoryQuestion()->text(), QStringLiteral("Clear all history?"));
    EXPECT_EQ(view->clearHistoryQuestion()->informativeText(),
        QStringLiteral("Removes the 3 requests and responses kept on this computer. This can\u2019t be undone."));
    buttonTitled(view->clearHistoryQuestion(), QStringLiteral("Cancel"))->click();
    // Gives the event loop time to close the question before the result is read and the button is
    // clicked again.
    settle();
    EXPECT_EQ(model->history().entries.size(), 3U);

    // The question is fetched from the view again after this click, as the first one has been
    // answered.
    view->clearHistoryButton()->click();
    buttonTitled(view->clearHistoryQuestion(), QStringLiteral("Clear History"))->click();
    settle();
    EXPECT_TRUE(model->history().entries.empty());
    EXPECT_FALSE(view->clearHistoryButton()->isEnabled());
}

TEST_F(SettingsWindow, holdsTheSectionsInOrderWithTheOnesOtherAreasAdd)
{
    // An added section is a title and a function that makes its widget under the parent it is
    // given. The object name lets the test find that widget later.
    views.settingsSections.push_back({ QStringLiteral("Menu Bar"), [](const ViewContext&, QWidget* parent) {
                                          auto* section = new QWidget(parent);
                                          section->setObjectName(QStringLiteral("tray"));
                                          return section;
                                      } });
    show();
    QStringList titles;
    // Direct children only, so a group box inside a section would not add its title to the list.
    for (auto* box : view->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly))
        titles << box->title();
    EXPECT_EQ(titles,
        (QStringList { QStringLiteral("Requests"), QStringLiteral("Client Certificates"), QStringLiteral("History"),
            QStringLiteral("Menu Bar") }));
    EXPECT_NE(view->findChild<QWidget*>(QStringLiteral("tray")), nullptr);
}

} // namespace
} // namespace vellumbry::app::testing
