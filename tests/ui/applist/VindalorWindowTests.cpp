/*
 * Checks the app list from a single row up to the whole window: how an entry turns into a title, a
 * spoken name and a link, which rows and footer a view gets for each kind of build, and what
 * survives closing the window. The row tests call the free functions directly. The view tests
 * share a fixture that builds loaders over a temporary folder and records links instead of opening
 * them.
 */
#include "VindalorKit/AppListViews.h"
#include "VindalorKit/VindalorRow.h"
#include "VindalorKit/VindalorStrings.h"
#include "VindalorKit/VindalorWindow.h"

#include "support/TempDir.h"
#include "widgets/ViewRegistry.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace vellumbry::app {
namespace {

VindalorEntry entry(const QString& id, const QString& url, const QString& tint = QStringLiteral("blue"))
{
    return { id, "Name " + id, "Detail of " + id, QStringLiteral("doc"), tint, url, std::nullopt, std::nullopt };
}

// The pointers are borrowed: the widget still owns its rows, so the result must not be used after
// the widget is gone.
std::vector<VindalorRow*> rowsOf(QWidget* widget)
{
    const auto rows = widget->findChildren<VindalorRow*>();
    return { rows.begin(), rows.end() };
}

// Titles come in the order findChildren walks the widget tree, so tests that compare whole lists
// or take the last title also pin the order of the rows.
QStringList titlesOf(QWidget* widget)
{
    QStringList titles;
    for (const VindalorRow* row : widget->findChildren<VindalorRow*>())
        titles.append(row->content().title);
    return titles;
}

TEST(VindalorRows, aRowSaysWhereItsLinkOpens)
{
    VindalorEntry maker = entry("quillmark", "https://wendlequay.com/quillmark");
    // The translation gives a title but no detail, so the row mixes the two: the title comes from
    // "en" and the detail falls back to the entry's own.
    maker.localized = std::map<QString, VindalorEntry::Localized> { { "en", { "Quillmark EN", std::nullopt } } };
    const auto makerRow = rowContent(maker, "vellumbry", "en");
    ASSERT_TRUE(makerRow.has_value());
    EXPECT_EQ(makerRow->title, QStringLiteral("Quillmark EN"));
    EXPECT_EQ(makerRow->detail, QStringLiteral("Detail of quillmark"));
    EXPECT_EQ(makerRow->accessibleName, QStringLiteral("Opens Quillmark EN on wendlequay.com"));
    EXPECT_EQ(makerRow->link.query(), QStringLiteral("utm_source=vellumbry&utm_medium=mac-app&utm_campaign=vindalor"));

    // The wording follows the link's host: the App Store and the maker's site are named, while
    // another shop gets the general "in your browser".
    EXPECT_EQ(rowContent(entry("s", "https://apps.apple.com/app/id1"), "vellumbry", "en")->accessibleName,
        QStringLiteral("Opens Name s on the App Store\u2019s website"));
    EXPECT_EQ(rowContent(entry("b", "https://shop.lemonsqueezy.com/b"), "vellumbry", "en")->accessibleName,
        QStringLiteral("Opens Name b in your browser"));
    // A space in the address makes the whole row drop out, rather than leaving a row with a dead
    // link.
    EXPECT_FALSE(rowContent(entry("x", "https://wendlequay.com/a b"), "vellumbry", "en").has_value());
}

TEST(VindalorRows, tintsAreMatchedExactlyAndUnknownOnesAreBlue)
{
    EXPECT_EQ(tintColor("red"), tintColor("red"));
    EXPECT_NE(tintColor("red"), tintColor("blue"));
    // Case counts: "Red" is not "red", so it falls back to blue just as an unknown name does.
    EXPECT_EQ(tintColor("Red"), tintColor("blue"));
    EXPECT_EQ(tintColor("chartreuse"), tintColor("blue"));
    EXPECT_EQ(themeIconName("accessories.text.editor"), QStringLiteral("accessories-text-editor"));
}

TEST(VindalorRows, theSeeAllLinkTakesOnlyASlugAsItsSource)
{
    // Four sources that are refused: one with a capital, one with a leading dash, an empty one and
    // one of 61 letters. Each yields the same link, with mac-app as its source.
    const QString sixtyOne(61, u'a');
    for (const QString& source : { QStringLiteral("Vellumbry"), QStringLiteral("-x"), QString(), sixtyOne })
        EXPECT_EQ(seeAllURL(source).toString(),
            QStringLiteral("https://wendlequay.com/"
                           "mac?utm_source=mac-app&utm_medium=mac-app&utm_campaign=vindalor&utm_content=all"))
            << source.toStdString();
    EXPECT_EQ(seeAllURL("vellumbry").toString(),
        QStringLiteral("https://wendlequay.com/"
                       "mac?utm_source=vellumbry&utm_medium=mac-app&utm_campaign=vindalor&utm_content=all"));
}

class VindalorViews : public ::testing::Test {
protected:
    // Passing std::nullopt stands for a build with no bundled list. The lambda keeps its own copy
    // of the bytes, so the loader can outlive this call.
    VindalorLoader loader(std::optional<QByteArray> bundled = VindalorLoader::bundledFeedData())
    {
        return VindalorLoader({}, folder.path(), [bundled] { return bundled; });
    }
    testing::TempDir folder;
    std::vector<QUrl> opened;
    // Captures the fixture itself, which outlives the views because they are locals of the test
    // body.
    VindalorListView::OpenURL open = [this](const QUrl& url) { opened.push_back(url); };
};

TEST_F(VindalorViews, aDirectBuildEndsWithSeeAllAndItsFooterAStoreBuildDoesNot)
{
    VindalorList direct(VindalorConfig::make("vellumbry", std::nullopt, true, std::nullopt, false), loader(),
        std::make_shared<VindalorLastLoaded>(), false);
    VindalorListView directView(direct, open);
    EXPECT_EQ(titlesOf(&directView).last(), QStringLiteral("See all apps on wendlequay.com"));
    EXPECT_EQ(directView.footer()->text(),
        QStringLiteral("Each one opens in your web browser: App Store apps on the App Store\u2019s website, the "
                       "others on wendlequay.com."));

    // Only the third argument of make differs from the direct build above, so the missing rows and
    // the other footer come from it alone.
    VindalorList store(VindalorConfig::make("vellumbry", std::nullopt, false, std::nullopt, false), loader(),
        std::make_shared<VindalorLastLoaded>(), false);
    VindalorListView storeView(store, open);
    // The shipped apps all live on the maker's site: a store build shows none of them.
    EXPECT_TRUE(titlesOf(&storeView).isEmpty());
    EXPECT_EQ(storeView.footer()->text(),
        QStringLiteral("Each one opens on the App Store\u2019s website, in your web browser."));

    // With no bundled data a direct build still offers the closing link, as its only row.
    VindalorList nothing(VindalorConfig::make("vellumbry", std::nullopt, true, std::nullopt, false),
        loader(std::nullopt), std::make_shared<VindalorLastLoaded>(), false);
    VindalorListView nothingView(nothing, open);
    EXPECT_EQ(titlesOf(&nothingView), QStringList({ "See all apps on wendlequay.com" }));
}

TEST_F(VindalorViews, clickingARowOpensItsLink)
{
    // Declared before the view built on it, so the list is destroyed after the view.
    VindalorList list(VindalorConfig::make("vellumbry", std::nullopt, true, std::nullopt, false), loader(),
        std::make_shared<VindalorLastLoaded>(), false);
    VindalorListView view(list, open);
    view.resize(440, 400);
    view.show();
    const auto rows = rowsOf(&view);
    // With fewer than two rows, front and back would be the same row and the two links below could
    // not be told apart.
    ASSERT_GE(rows.size(), 2u);
    // The first row is opened by mouse and the last by keyboard, so both routes must reach the
    // callback, in that order.
    QTest::mouseClick(rows.front(), Qt::LeftButton);
    rows.back()->setFocus();
    QTest::keyClick(rows.back(), Qt::Key_Space);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], rows.front()->content().link);
    EXPECT_EQ(opened[1], seeAllURL("vellumbry"));
}

TEST_F(VindalorViews, theWindowIsMadeOnceShowsTheShippedListAndComesBackAsItWas)
{
    VindalorWindow window(vindalorAppConfig(), loader(), open);
    window.show();
    QWidget* made = window.window();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->windowTitle(), QStringLiteral("More Apps"));
    EXPECT_EQ(made->size(), QSize(VindalorWindow::width, VindalorWindow::height));
    const QStringList titles = titlesOf(made);
    // These names come from the bundled feed, so a change to the shipped list must be matched
    // here.
    EXPECT_EQ(
        titles, QStringList({ "Quillmark", "Tallyport", "Driftlog", "Palettier", "See all apps on wendlequay.com" }));

    auto* list = made->findChild<VindalorList*>();
    made->close();
    window.show();
    // Closing may only hide the window: the same widget and the same list are expected back,
    // compared by address.
    EXPECT_EQ(window.window(), made);
    EXPECT_TRUE(made->isVisible());
    EXPECT_EQ(made->findChild<VindalorList*>(), list);
}

TEST(AppListViews, registersTheCommandThatShowsTheWindow)
{
    ViewRegistry views;
    registerAppListViews(views);
    // Checks that a command was set, without running it.
    EXPECT_TRUE(static_cast<bool>(views.showAppList));
    EXPECT_EQ(VindalorStrings::moreAppsMenu(), QStringLiteral("More Apps…"));
}

} // namespace
} // namespace vellumbry::app
