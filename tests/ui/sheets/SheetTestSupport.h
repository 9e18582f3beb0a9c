#pragma once

#include "app/AppFakes.h"

#include "support/WaitFor.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace vellumbry::app::testing {

// A model with fakes around it and collections opened from folders the test writes.
class SheetTest : public ::testing::Test {
protected:
    void SetUp() override { model = harness.start(); }
    void TearDown() override
    {
        closeSheet();
        model.reset();
    }

    Workspace& openFolder(
        const std::string& name, const std::vector<std::pair<std::string, std::string>>& requests = {})
    {
        const std::filesystem::path folder = harness.home / name;
        makeCollection(folder, name, requests);
        Workspace* workspace = model->openCollection(folder, false);
        EXPECT_NE(workspace, nullptr);
        return *workspace;
    }

    // A view shown in a dialog the way the main window shows sheets: `dismiss` accepts it.
    template <class View, class... Arguments> View* showSheet(Arguments&&... arguments)
    {
        closeSheet();
        dialog = new QDialog;
        auto* layout = new QVBoxLayout(dialog);
        layout->setContentsMargins(0, 0, 0, 0);
        QPointer<QDialog> guarded(dialog);
        const std::function<void()> dismiss = [this, guarded] {
            ++dismissed;
            if (guarded)
                guarded->accept();
        };
        auto* view = makeView<View>(std::forward<Arguments>(arguments)..., dismiss);
        layout->addWidget(view);
        dialog->show();
        vellumbry::app::testing::settle();
        return view;
    }

    void closeSheet()
    {
        delete dialog;
        dialog = nullptr;
    }

    AppHarness harness;
    std::unique_ptr<AppModel> model;
    QPointer<QDialog> dialog;
    int dismissed = 0;

private:
    template <class View, class... Arguments> View* makeView(Arguments&&... arguments)
    {
        return new View(std::forward<Arguments>(arguments)..., dialog);
    }
};

// The widget of this class and object name inside `root`; fails the test when there is none.
template <class Widget> Widget* child(QObject* root, const QString& name)
{
    auto* found = root->findChild<Widget*>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

// The button with exactly this text inside `root`.
QAbstractButton* buttonTitled(QObject* root, const QString& text);

} // namespace vellumbry::app::testing
