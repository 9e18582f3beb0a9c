#include "ShellFloor.h"

#include "shell/VellumbryApp.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenuBar>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace bench {

namespace {

// Reports once, after the first paint has been flushed.
class FirstFrame : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !reported_) {
            reported_ = true;
            QTimer::singleShot(0, [] {
                std::fputs("first frame\n", stderr);
                std::fflush(stderr);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool reported_ = false;
};

} // namespace

int runFloorWindow(int argc, char** argv)
{
    // Linked like the app: the program holds the whole app and loads the same libraries at its
    // start (the scripts' engine, the keyring, TLS, ICU), so that the comparison shows what our
    // code costs, not what the loader does. The app's entry is never called here.
    int (*volatile wholeApp)(int, char**) = &vellumbry::app::runVellumbry;
    (void)wholeApp;
    QApplication application(argc, argv);
    std::signal(SIGTERM, [](int) { std::_Exit(0); });
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Floor"));
    window.menuBar()->addMenu(QStringLiteral("File"))->addAction(QStringLiteral("Quit"));
    auto* model = new QStandardItemModel(&window);
    for (int folder = 0; folder < 20; ++folder) {
        auto* row = new QStandardItem(QStringLiteral("Folder %1").arg(folder));
        for (int request = 0; request < 100; ++request)
            row->appendRow(new QStandardItem(QStringLiteral("Request %1").arg(folder * 100 + request)));
        model->appendRow(row);
    }
    auto* tree = new QTreeView(&window);
    tree->setModel(model);
    tree->header()->hide();
    tree->expandAll();
    window.setCentralWidget(tree);
    window.resize(1320, 820);
    FirstFrame reporter;
    if (std::getenv("VELLUMBRY_REPORT_FIRST_FRAME"))
        window.installEventFilter(&reporter);
    window.show();
    return application.exec();
}

} // namespace bench
