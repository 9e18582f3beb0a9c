#pragma once

#include "app/AppFakes.h"

#include "request/RequestViews.h"
#include "widgets/ViewRegistry.h"

#include <filesystem>
#include <memory>
#include <string>

namespace vellumbry::app::testing {

// An app model with one collection open: a copy of a fixture collection (or an empty one) in a
// temporary home, the request area's views registered, fakes for panels and timers.
struct ScreenHarness {
    explicit ScreenHarness(const std::string& fixture = "open-collection")
    {
        folder = app.home / "api";
        if (fixture.empty())
            makeCollection(folder, "API");
        else
            std::filesystem::copy(std::filesystem::path(VELLUMBRY_FIXTURES) / "collections" / fixture, folder,
                std::filesystem::copy_options::recursive);
        model = app.start();
        workspace = model->openCollection(folder, false);
        registerRequestViews(views);
        context = std::make_unique<ViewContext>(ViewContext { *model, views });
    }

    APIRequest request(const std::string& id) const { return model->request(id, *workspace); }
    void edit(const std::string& id, const std::function<void(APIRequest&)>& change) const
    {
        APIRequest edited = request(id);
        change(edited);
        model->updateRequest(edited, *workspace);
    }
    std::string file(const std::string& id) const { return fileText(folder / id); }
    // Adds a request of a kind at the top level and gives its id.
    std::string add(RequestKind kind, const std::string& url = {})
    {
        const std::string id = "added-" + std::to_string(++added) + ".yml";
        APIRequest request(id, "Added " + std::to_string(added), kind, "GET", url);
        model->addRequest(request, *workspace, "");
        return id;
    }

    AppHarness app;
    std::filesystem::path folder;
    std::unique_ptr<AppModel> model;
    Workspace* workspace = nullptr;
    ViewRegistry views;
    std::unique_ptr<ViewContext> context;
    int added = 0;
};

} // namespace vellumbry::app::testing
