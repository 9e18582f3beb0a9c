#pragma once

#include "app/AppFakes.h"
#include "support/WaitFor.h"

#include "storage/CollectionFiles.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vellumbry::app::testing {

inline APIRequest request(const std::string& id, const std::string& name, RequestKind kind = RequestKind::http,
    const std::string& method = "GET")
{
    return APIRequest(id, name, kind, method, "https://127.0.0.1/" + name);
}

inline APIFolder folder(const std::string& id, const std::string& name, std::vector<CollectionItem> items = {})
{
    return APIFolder(id, name, std::move(items));
}

// Writes the items as the app writes them, each with the seq of its place, so the collection
// reads back in the order given.
inline void writeItems(const std::vector<CollectionItem>& items, const std::filesystem::path& root)
{
    double seq = 1;
    for (const CollectionItem& item : items) {
        if (const APIFolder* shown = item.folder()) {
            APIFolder written = *shown;
            written.seq = seq++;
            std::filesystem::create_directories(root / written.id);
            CollectionFiles::saveFolder(written, root);
            writeItems(shown->items, root);
            continue;
        }
        APIRequest written = *item.request();
        written.seq = seq++;
        CollectionFiles::saveRequest(written, root);
    }
}

// The app model over fakes in a temporary home, with collections written into it.
struct SidebarFixture : ::testing::Test {
    AppHarness harness;
    std::unique_ptr<AppModel> model = harness.start();

    // An OpenCollection folder with these items (folders first, as the storage reads them),
    // opened; its folders start closed.
    Workspace& open(const std::string& name, const std::vector<CollectionItem>& items)
    {
        const auto root = harness.home / "collections" / name;
        std::filesystem::create_directories(root);
        CollectionFiles::saveCollectionFile(APICollection(name), root);
        writeItems(items, root);
        model->openFolder(root);
        Workspace& opened = *model->workspaces().back();
        opened.setExpanded({});
        return opened;
    }

    // A copy of a read-only fixture collection (".bru" files or one single file), opened.
    Workspace& openFixture(const std::string& fixture)
    {
        const auto root = harness.home / "collections" / fixture;
        std::filesystem::create_directories(root.parent_path());
        std::filesystem::copy(std::filesystem::path(VELLUMBRY_FIXTURES) / "collections" / fixture, root,
            std::filesystem::copy_options::recursive);
        model->openFolder(root);
        return *model->workspaces().back();
    }

    void select(const Workspace& workspace, const std::string& item)
    {
        model->setSelection(Selection { workspace.id(), item });
    }

    std::filesystem::path trashed(const std::string& name) const { return harness.trashFolder() / "files" / name; }
};

// The titles of a Qt menu's items in order, rules as "-", with whether each is enabled.
inline std::vector<std::pair<std::string, bool>> menuItems(const QMenu& menu)
{
    std::vector<std::pair<std::string, bool>> items;
    for (const QAction* action : menu.actions())
        items.emplace_back(action->isSeparator() ? "-" : action->text().toStdString(), action->isEnabled());
    return items;
}

inline QAction* menuAction(const QMenu& menu, const QString& title)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == title)
            return action;
    }
    ADD_FAILURE() << "no item " << title.toStdString();
    return nullptr;
}

// Chooses an item as a click would, then lets the command run once the menu has closed.
inline void choose(QMenu* menu, const QString& title)
{
    ASSERT_NE(menu, nullptr);
    QAction* action = menuAction(*menu, title);
    ASSERT_NE(action, nullptr);
    action->trigger();
    menu->close();
    settle();
}

} // namespace vellumbry::app::testing
