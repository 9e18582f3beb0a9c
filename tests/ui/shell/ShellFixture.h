#pragma once

#include "shell/MainWindow.h"

#include "app/AppFakes.h"
#include "widgets/ViewRegistry.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vellumbry::app::testing {

// A stand-in view that says which place it fills and for what.
inline QWidget* marker(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(name, parent);
    label->setObjectName(name);
    return label;
}

// The main window over a model with fake desktop services, in a temporary home.
struct ShellFixture : ::testing::Test {
    AppHarness harness;
    std::unique_ptr<AppModel> model = harness.start();
    ViewRegistry views;
    std::unique_ptr<MainWindow> window;

    void makeWindow()
    {
        window = std::make_unique<MainWindow>(ViewContext { *model, views });
        window->show();
    }

    // An OpenCollection folder with these requests, opened and current.
    Workspace& open(const std::string& name, const std::vector<std::pair<std::string, std::string>>& requests)
    {
        const auto folder = harness.home / name;
        makeCollection(folder, name, requests);
        model->openFolder(folder);
        return *model->workspaces().back();
    }

    void select(const Workspace& workspace, const std::string& item)
    {
        model->setSelection(Selection { workspace.id(), item });
    }

    // The items of the menu with this title, separators as "-", submenus by their title.
    std::vector<std::string> titles(const QString& menu) const
    {
        std::vector<std::string> found;
        for (QAction* action : find(menu)->actions()) {
            if (!action->isVisible())
                continue;
            found.push_back(action->isSeparator() ? "-" : action->text().toStdString());
        }
        return found;
    }

    QMenu* find(const QString& menu) const
    {
        for (QAction* action : window->menuBar()->actions()) {
            if (action->menu() && action->text().remove('&') == menu)
                return action->menu();
        }
        for (QMenu* nested : window->menuBar()->findChildren<QMenu*>()) {
            if (nested->title() == menu)
                return nested;
        }
        ADD_FAILURE() << "no menu " << menu.toStdString();
        return nullptr;
    }

    QAction* item(const QString& menu, const QString& title) const
    {
        for (QAction* action : find(menu)->actions()) {
            if (action->text() == title)
                return action;
        }
        ADD_FAILURE() << "no item " << title.toStdString() << " in " << menu.toStdString();
        return nullptr;
    }

    bool enabled(const QString& menu, const QString& title) const { return item(menu, title)->isEnabled(); }
};

} // namespace vellumbry::app::testing
