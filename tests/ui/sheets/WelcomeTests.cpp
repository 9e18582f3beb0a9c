#include "SheetTestSupport.h"

#include "sheets/WelcomeView.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QPixmap>

namespace vellumbry::app::testing {
namespace {

QIcon filled(Qt::GlobalColor colour)
{
    QPixmap pixmap(64, 64);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

QColor middleOf(const QLabel& label)
{
    const QImage image = label.pixmap().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// The app starts with the icon it bundles and takes the icon theme's own once its window is
// drawn: a welcome page on screen then shows the new one, as the window does.
TEST_F(SheetTest, theWelcomeIconFollowsTheAppsIconWhileThePageShows)
{
    const QIcon before = QApplication::windowIcon();
    QApplication::setWindowIcon(filled(Qt::blue));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* welcome = new WelcomeView(*model, &window);
    layout->addWidget(welcome);
    window.show();
    const auto* icon = welcome->findChild<QLabel*>(QStringLiteral("icon"));
    ASSERT_NE(icon, nullptr);
    const auto shows = [&](Qt::GlobalColor colour) {
        return waitFor([&] { return !icon->pixmap().isNull() && middleOf(*icon) == QColor(colour); });
    };
    EXPECT_TRUE(shows(Qt::blue)) << middleOf(*icon).name().toStdString();

    QApplication::setWindowIcon(filled(Qt::red));
    EXPECT_TRUE(shows(Qt::red)) << middleOf(*icon).name().toStdString();
    QApplication::setWindowIcon(before);
}

} // namespace
} // namespace vellumbry::app::testing
