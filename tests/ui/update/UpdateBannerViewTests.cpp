/*
 * Drives the update bar as a user would and checks what it shows, says to screen readers and
 * answers. An UpdateBanner holds the offer and the view follows it. A click, key or popover choice
 * comes back through the callback given with the offer, and links go to the callback given to the
 * view. Both end up in vectors that the tests compare. Visibility and layout are checked after
 * events have been processed. The tests of texts at the end need no window: they call the
 * functions for titles, hints and languages directly.
 */
#include "update-banner/UpdateBannerView.h"

#include "UpdateTestSupport.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace vellumbry::app {
namespace {

using testing::offer;

// A main window with the bar over its content, placed by the test as an app that shows the bar
// itself would.
class UpdateBannerViewTest : public ::testing::Test {
protected:
    UpdateBannerViewTest()
    {
        // Comes before any window shows. A banner left to attach puts its own bar into windows, as
        // the installation tests rely on, and the window would then hold a second bar beside the
        // view made here.
        banner.setAttachesToWindows(false);
        auto* central = new QWidget(&window);
        auto* column = new QVBoxLayout(central);
        column->setContentsMargins(0, 0, 0, 0);
        view = new UpdateBannerView(
            banner, [this](const QUrl& url) { opened.push_back(url); }, central);
        column->addWidget(view);
        // The stretch takes the spare height, so the bar keeps its own height at the top. The test
        // that compares heights while the window narrows depends on this.
        column->addStretch(1);
        window.setCentralWidget(central);
        window.resize(900, 500);
        window.show();
        QApplication::setActiveWindow(&window);
        // Shortcuts answer only in an active window, so the key tests need this wait. It is an
        // EXPECT because the ASSERT macros return from the function, which a constructor doesn't
        // allow.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // The body runs before the members are destroyed, so windows are closed while the banner and
    // the view still exist.
    ~UpdateBannerViewTest() override { testing::closeAllWindows(); }

    QStringList buttonTitles() const
    {
        // findChildren gives the buttons in the order of the object tree, not of the screen, so
        // hidden ones are dropped and the rest sorted by x. That x is relative to the parent, so
        // the order holds only while the buttons share one parent. With the bar hidden the list is
        // empty, as a child of a hidden widget isn't visible either.
        auto buttons = view->findChildren<QPushButton*>();
        buttons.removeIf([](QPushButton* button) { return !button->isVisible(); });
        std::sort(buttons.begin(), buttons.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
        QStringList titles;
        for (const QPushButton* button : buttons)
            titles.append(button->text());
        return titles;
    }
    // Finds by object name, which stays the same when the title changes with the stage. It gives
    // null for an unknown name, and callers use the result unchecked.
    QPushButton* button(const char* name) const { return view->findChild<QPushButton*>(QLatin1String(name)); }
    // Answers add up over a test: after a second offer the first answer is still at the front, so
    // later checks read answers.back() or expect the whole list.
    void showOffer(const UpdateBanner::Offer& shown)
    {
        banner.show(shown, [this](UpdateBannerChoice choice) { answers.push_back(choice); });
        QApplication::processEvents();
    }

    // Declared before the window, so destroyed after it: the view refers to the banner and goes
    // with the window's widgets.
    UpdateBanner banner { std::make_shared<testing::FakeBadge>(), nullptr };
    QMainWindow window;
    // Owned by its Qt parent, the central widget, so the fixture never deletes it.
    UpdateBannerView* view = nullptr;
    std::vector<QUrl> opened;
    std::vector<UpdateBannerChoice> answers;
};

TEST_F(UpdateBannerViewTest, showsNothingWithoutAnOfferAndItsButtonsInOrderWithOne)
{
    EXPECT_FALSE(view->isVisible());
    showOffer(offer());
    EXPECT_TRUE(view->isVisible());
    EXPECT_GE(view->height(), 30);
    EXPECT_EQ(buttonTitles(), QStringList({ "Skip This Version", "Later", "Install" }));
    // On screen the two parts stand without a full stop between them. The text for screen readers
    // has one, as the test of accessible elements shows.
    EXPECT_EQ(view->message(), QStringLiteral("Vellumbry 1.2 is available You have version 1.0."));
    // Super here is the key that the shortcut test sends as Qt::MetaModifier.
    EXPECT_EQ(button("install")->toolTip(), QStringLiteral("Ctrl+Alt+Super+I"));
    EXPECT_EQ(button("skip")->accessibleDescription(),
        QStringLiteral("Won’t offer version 1.2 again. Later versions still show here."));
    // Told to screen readers as a notification as it appears, with what it offers and where.
    QAccessibleInterface* told = QAccessible::queryAccessibleInterface(view);
    EXPECT_EQ(told->role(), QAccessible::Notification);
    EXPECT_EQ(told->text(QAccessible::Name), QStringLiteral("Update available"));
    EXPECT_EQ(told->text(QAccessible::Description),
        QStringLiteral("Vellumbry 1.2 is available. The update bar is at the top of the window."));

    QTest::mouseClick(button("later"), Qt::LeftButton);
    EXPECT_EQ(answers, std::vector<UpdateBannerChoice> { UpdateBannerChoice::later });
    // The answer is there as soon as the click returns, but the bar is checked for being hidden
    // only after pending events have run.
    QApplication::processEvents();
    EXPECT_FALSE(view->isVisible());
}

// A banner that announces nothing (no launcher badge either) has the bar speak nothing as it
// appears: screen readers speak a notification as it shows, so the bar is a plain group labelled
// "Update available" instead, with no announcement to read. One that announces has it spoken.
TEST(UpdateBannerViewSpeech, theBarIsSpokenAsItAppearsOnlyWhenTheBannerAnnounces)
{
    for (const bool announces : { true, false }) {
        UpdateBanner banner(std::make_shared<testing::FakeBadge>(), nullptr, {}, announces);
        banner.setAttachesToWindows(false);
        QMainWindow window;
        // An empty link callback here and a null answer callback below will do, as nothing in this
        // test is clicked.
        auto* view = new UpdateBannerView(banner, {}, &window);
        window.setCentralWidget(view);
        window.show();
        banner.show(offer(), nullptr);
        QApplication::processEvents();

        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(view);
        EXPECT_EQ(bar->role(), announces ? QAccessible::Notification : QAccessible::Grouping) << announces;
        EXPECT_EQ(bar->text(QAccessible::Name), QStringLiteral("Update available")) << announces;
        EXPECT_EQ(bar->text(QAccessible::Description),
            announces ? QStringLiteral("Vellumbry 1.2 is available. The update bar is at the top of the window.")
                      : QString())
            << announces;
    }
}

TEST_F(UpdateBannerViewTest, whileInstallingThereIsNoSkipAndTheInstallButtonRestarts)
{
    showOffer(offer("1.2", "Fixes.", std::nullopt, UpdateBannerStage::installing));
    // The button named "install" stays in its place and only its title changes. The popover's
    // button of the same name must follow the stage too.
    EXPECT_EQ(buttonTitles(), QStringList({ "What’s New", "Later", "Restart to Update" }));
    QTest::mouseClick(button("whatsNew"), Qt::LeftButton);
    ASSERT_NE(view->popover(), nullptr);
    EXPECT_EQ(view->popover()->findChild<QPushButton*>("install")->text(), QStringLiteral("Restart to Update"));
}

TEST_F(UpdateBannerViewTest, whatsNewOpensTheNotesLinkWhenThereAreNoNotes)
{
    const QUrl notes(QStringLiteral("https://wendlequay.com/vellumbry/1.2"));
    showOffer(offer("1.2", {}, notes));
    EXPECT_EQ(buttonTitles().first(), QStringLiteral("What’s New"));
    QTest::mouseClick(button("whatsNew"), Qt::LeftButton);
    EXPECT_EQ(opened, std::vector<QUrl> { notes });
    // With a link but no notes there is nothing to show in a popover, so none is made and the
    // click goes straight to the link.
    EXPECT_EQ(view->popover(), nullptr);
}

TEST_F(UpdateBannerViewTest, thePopoverShowsTheNotesAsTheyAreAndOffersTheLinkOnlyWhenThereIsOne)
{
    // Markup in the notes makes the check count: a label left to detect the format could take this
    // for rich text and hide the tags.
    const QString notes = QStringLiteral("<b>not bold</b>\n\u2022 One");
    showOffer(offer("1.2", notes));
    QTest::mouseClick(button("whatsNew"), Qt::LeftButton);
    auto* popover = view->popover();
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(popover->isVisible());
    auto* shown = popover->findChild<QLabel*>("notes");
    EXPECT_EQ(shown->text(), notes);
    EXPECT_EQ(shown->textFormat(), Qt::PlainText);
    EXPECT_EQ(popover->findChild<QPushButton*>("openReleaseNotes"), nullptr);
    // Closed, with events processed, before the next offer, so the popover fetched after the
    // second click is the one for 1.3, with its link button.
    popover->close();
    QApplication::processEvents();

    const QUrl link(QStringLiteral("https://wendlequay.com/notes"));
    showOffer(offer("1.3", notes, link));
    QTest::mouseClick(button("whatsNew"), Qt::LeftButton);
    popover = view->popover();
    ASSERT_NE(popover, nullptr);
    QTest::mouseClick(popover->findChild<QPushButton*>("openReleaseNotes"), Qt::LeftButton);
    EXPECT_EQ(opened, std::vector<QUrl> { link });
    // Opening the link is no answer to the offer, so the popover stays open for one.
    EXPECT_TRUE(popover->isVisible());
}

TEST_F(UpdateBannerViewTest, escapeInThePopoverOnlyClosesItAndReturnInstalls)
{
    showOffer(offer("1.2", "Fixes."));
    QTest::mouseClick(button("whatsNew"), Qt::LeftButton);
    // A QPointer turns null if the popover is deleted on closing. The check after Escape therefore
    // accepts both a deleted and a merely hidden popover, where a plain pointer could dangle.
    QPointer<WhatsNewPopover> popover = view->popover();
    ASSERT_TRUE(popover);
    QTest::keyClick(popover, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(!popover || !popover->isVisible());
    EXPECT_TRUE(answers.empty());
    // The offer must outlive Escape, or the second click on What’s New below would have nothing to
    // open.
    EXPECT_TRUE(banner.offer().has_value());

    QTest::mouseClick(button("whatsNew"), Qt::LeftButton);
    popover = view->popover();
    ASSERT_TRUE(popover);
    QTest::keyClick(popover, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(answers, std::vector<UpdateBannerChoice> { UpdateBannerChoice::install });
    EXPECT_FALSE(banner.offer().has_value());
}

TEST_F(UpdateBannerViewTest, theShortcutsAnswerInTheWindowThatHoldsTheBar)
{
    showOffer(offer());
    // The key goes to the window, not to the bar, so the shortcut has to work wherever the focus
    // is in that window.
    QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    EXPECT_EQ(answers, std::vector<UpdateBannerChoice> { UpdateBannerChoice::later });

    // The first answer used up the offer, so the second shortcut needs a new one.
    showOffer(offer("1.3"));
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    EXPECT_EQ(answers.back(), UpdateBannerChoice::skip);
}

TEST_F(UpdateBannerViewTest, theMessageShortensToFitAndNeverWraps)
{
    showOffer(offer());
    const int height = view->height();
    QStringList forms;
    // Narrows the window in steps of 10 and notes the message only when it differs from the last
    // one. Flickering back to a longer form would add an entry and fail the comparison below, as
    // would reaching 380 without the shortest form. The height must stay the same at each width,
    // since a wrapped message would make the bar taller.
    for (int width = 900; width >= 380; width -= 10) {
        window.resize(width, 500);
        QApplication::processEvents();
        if (forms.isEmpty() || forms.last() != view->message())
            forms.append(view->message());
        EXPECT_EQ(view->height(), height) << width;
        if (forms.last() == QStringLiteral("Version 1.2"))
            break;
    }
    EXPECT_EQ(forms,
        QStringList(
            { "Vellumbry 1.2 is available You have version 1.0.", "Vellumbry 1.2 is available", "Version 1.2" }));

    // The arguments are the room there is, then the widths of the full and the middle form. A form
    // that fits exactly is taken: 300 of 300 gives form 0, 299 gives form 1, and 99, too narrow
    // even for 100, gives the shortest, form 2.
    EXPECT_EQ(bannerMessageForm(300, 300, 100), 0);
    EXPECT_EQ(bannerMessageForm(299, 300, 100), 1);
    EXPECT_EQ(bannerMessageForm(99, 300, 100), 2);
}

TEST_F(UpdateBannerViewTest, theSymbolIsNoElementForScreenReadersTheMessageIsOne)
{
    showOffer(offer());
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(view);
    QStringList elements;
    // A std::function, so that the lambda can call itself. Only elements without children are
    // collected, in reading order, so a symbol exposed to screen readers would appear as an extra
    // entry in the list.
    const std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* element) {
        for (int index = 0; index < element->childCount(); ++index) {
            QAccessibleInterface* child = element->child(index);
            if (child->childCount() == 0)
                elements.append(child->text(QAccessible::Name));
            walk(child);
        }
    };
    walk(bar);
    EXPECT_EQ(elements,
        QStringList({ "Vellumbry 1.2 is available. You have version 1.0.", "Skip This Version", "Later", "Install" }));
}

// What Install does, said by its hint: where this copy can't replace itself, it opens the
// release page, and the hint says why.
TEST(UpdateBannerTexts, theInstallHintSaysWhatInstallDoesHere)
{
    const std::vector<std::pair<UpdateInstallWay, QString>> cases {
        { UpdateInstallWay::inPlace, "Downloads the update, then restarts Vellumbry." },
        { UpdateInstallWay::noArchive,
            "Opens the release page of version 1.2 in your browser: this release can’t install itself." },
        { UpdateInstallWay::noKey,
            "Opens the release page of version 1.2 in your browser: this build has no key to check updates with." },
        { UpdateInstallWay::notMadeInstall,
            "Opens the release page of version 1.2 in your browser: Vellumbry updates itself only where make install "
            "put it." },
        { UpdateInstallWay::notWritable,
            "Opens the release page of version 1.2 in your browser: Vellumbry is installed where you can’t write." },
    };
    for (const auto& [way, hint] : cases) {
        auto shown = offer();
        shown.installWay = way;
        // The language is passed in, so the result doesn't depend on the locale of the machine
        // that runs the test.
        EXPECT_EQ(bannerButtonHint(UpdateBannerAction::install, shown, QStringLiteral("en")), hint);
    }
}

// The bar speaks the app's language, as its menus do: Spanish only where the app declares it (or
// declares none) and the user prefers it.
TEST(UpdateBannerTexts, theBarSpeaksTheLanguageOfTheAppThatTheUserPrefers)
{
    struct Case {
        QStringList app;
        QStringList preferred;
        QString language;
    };
    // Preferences are tried in order and count by language alone, with "-" or "_" before the
    // region. For an app in en and es, fr-FR matches nothing and es_ES then gives es. For an app
    // in es and en, fr-FR alone matches nothing, so its first language, es, is taken. For an app
    // in de and en, de-AT picks de, which has no texts, so the bar uses en.
    const std::vector<Case> cases {
        // An app that declares no languages: the user's.
        { {}, { "es-MX", "en-US" }, "es" },
        { {}, { "fr-FR", "es_ES" }, "es" },
        { {}, { "fr-FR", "de" }, "en" },
        { {}, {}, "en" },
        { {}, { "en-GB", "es" }, "en" },
        // An app in English alone speaks English to everyone, as its windows do.
        { { "en" }, { "es-MX", "en-US" }, "en" },
        { { "en" }, { "fr-FR", "es_ES" }, "en" },
        // An app in English and Spanish: the one of them the user prefers, else its first.
        { { "en", "es" }, { "fr-FR", "es_ES" }, "es" },
        { { "es", "en" }, { "fr-FR" }, "es" },
        { { "en", "es" }, { "en-GB", "es" }, "en" },
        // A language the bar has no texts in is English.
        { { "de", "en" }, { "de-AT" }, "en" },
    };
    for (const Case& chosen : cases) {
        EXPECT_EQ(UpdateBannerTexts::languageFor(chosen.app, chosen.preferred), chosen.language)
            << chosen.app.join(' ').toStdString() << " / " << chosen.preferred.join(' ').toStdString();
    }

    auto shown = offer("1.2", "Notas.");
    const QString es = QStringLiteral("es");
    EXPECT_EQ(bannerButtonTitle(UpdateBannerAction::whatsNew, shown.stage, es), QStringLiteral("Novedades"));
    EXPECT_EQ(bannerButtonTitle(UpdateBannerAction::skip, shown.stage, es), QStringLiteral("Omitir esta versión"));
    EXPECT_EQ(bannerButtonTitle(UpdateBannerAction::later, shown.stage, es), QStringLiteral("Más tarde"));
    EXPECT_EQ(bannerButtonTitle(UpdateBannerAction::install, shown.stage, es), QStringLiteral("Instalar"));
    // The title depends on the stage as well as the action, so the installing stage is passed
    // directly while the offer keeps its own.
    EXPECT_EQ(bannerButtonTitle(UpdateBannerAction::install, UpdateBannerStage::installing, es),
        QStringLiteral("Reiniciar para actualizar"));
    EXPECT_EQ(bannerButtonHint(UpdateBannerAction::install, shown, es),
        QStringLiteral("Descarga la actualización y luego reinicia Vellumbry."));
    EXPECT_EQ(bannerButtonHint(UpdateBannerAction::skip, shown, es),
        QStringLiteral("No volverá a ofrecer la versión 1.2. Las versiones posteriores seguirán apareciendo aquí."));
    // The English sentence, placeholders included, is the key to its translation, and the values
    // fill each %@ in order. Rewording the English in one place only would lose the translation
    // and show English, as the last check here demonstrates.
    EXPECT_EQ(UpdateBannerTexts::text(QStringLiteral("%@ %@ is available. The update bar is at the top of the window."),
                  { "Vellumbry", "1.2" }, es),
        QStringLiteral(
            "Vellumbry 1.2 está disponible. La barra de actualización está en la parte superior de la ventana."));
    EXPECT_EQ(UpdateBannerTexts::text(QStringLiteral("Update available"), {}, es),
        QStringLiteral("Actualización disponible"));
    // A text without a translation shows as it stands.
    EXPECT_EQ(UpdateBannerTexts::text(QStringLiteral("No such %@"), { "key" }, es), QStringLiteral("No such key"));
}

} // namespace
} // namespace vellumbry::app
