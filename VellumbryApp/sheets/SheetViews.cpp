/*
 * Fills the view registry with functions that build the sheets, the summary pages, the settings
 * and the welcome page. No view is made during registration: each function makes a new widget
 * under the parent it is given when it is called. A sheet's function also gets the sheet value,
 * from which it can take its own details, and a dismiss function that it passes on to the view.
 */
#include "SheetViews.h"

#include "CurlImportView.h"
#include "DefaultsView.h"
#include "EnvironmentsView.h"
#include "GuideView.h"
#include "RenameView.h"
#include "ScriptAPIView.h"
#include "SettingsView.h"
#include "SheetResources.h"
#include "Summaries.h"
#include "WelcomeView.h"

#include "AppModel.h"

#include "widgets/ViewRegistry.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QWidget>

namespace vellumbry::app {

namespace {

// The name is captured by value because the returned function outlives this call.
ViewRegistry::SheetView guide(const QString& resource)
{
    return [resource](const ViewContext&, const Sheet&, std::function<void()> dismiss, QWidget* parent) -> QWidget* {
        return new GuideView(resource, std::move(dismiss), parent);
    };
}

} // namespace

void registerSheetViews(ViewRegistry& views)
{
    // Comes first so that the guides are registered before a GuideView can ask for one.
    initSheetResources();

    views.addSheet<Sheet::Environments>(
        [](const ViewContext& context, const Sheet& sheet, std::function<void()> dismiss, QWidget* parent) -> QWidget* {
            // The sheet carries an ID, looked up only now, so the workspace may no longer be
            // there. std::get throws if the sheet holds another alternative, so the type here must
            // match the one in addSheet.
            Workspace* workspace = context.model.workspace(std::get<Sheet::Environments>(sheet.value).workspace);
            // An empty widget, so the caller gets a widget even without a workspace.
            if (!workspace)
                return new QWidget(parent);
            return new EnvironmentsView(context.model, *workspace, std::move(dismiss), parent);
        });
    views.addSheet<Sheet::Defaults>(
        [](const ViewContext& context, const Sheet& sheet, std::function<void()> dismiss, QWidget* parent) -> QWidget* {
            const auto& defaults = std::get<Sheet::Defaults>(sheet.value);
            Workspace* workspace = context.model.workspace(defaults.workspace);
            if (!workspace)
                return new QWidget(parent);
            // The folder ID is optional: the collection page sends none, to mean the collection
            // itself, and the folder page sends its own.
            return new DefaultsView(context.model, *workspace, defaults.folderID, std::move(dismiss), parent);
        });
    views.addSheet<Sheet::Rename>(
        [](const ViewContext& context, const Sheet& sheet, std::function<void()> dismiss, QWidget* parent) -> QWidget* {
            return new RenameView(
                context.model, std::get<Sheet::Rename>(sheet.value).selection, std::move(dismiss), parent);
        });
    views.addSheet<Sheet::Curl>(
        [](const ViewContext& context, const Sheet&, std::function<void()> dismiss, QWidget* parent) -> QWidget* {
            // The clipboard is read as the sheet is built, not at registration, so the sheet
            // starts from what was copied last.
            return new CurlImportView(context.model, QGuiApplication::clipboard()->text(), std::move(dismiss), parent);
        });
    views.addSheet<Sheet::Guide>(guide(QStringLiteral("moving-from-paw")));
    views.addSheet<Sheet::MCPGuide>(guide(QStringLiteral("mcp-requests")));
    views.addSheet<Sheet::ScriptAPI>(
        [](const ViewContext&, const Sheet&, std::function<void()> dismiss, QWidget* parent) -> QWidget* {
            return new ScriptAPIView(std::move(dismiss), parent);
        });

    // The summaries, settings and welcome page are single slots, not sheets: they get no dismiss
    // function, and a later assignment would replace them. FolderSummary takes the ID by value, so
    // it doesn't depend on the caller's string.
    views.folderSummary
        = [](const ViewContext& context, Workspace& workspace, const std::string& folderID,
              QWidget* parent) -> QWidget* { return new FolderSummary(context.model, workspace, folderID, parent); };
    views.collectionSummary = [](const ViewContext& context, Workspace& workspace, QWidget* parent) -> QWidget* {
        return new CollectionSummary(context.model, workspace, parent);
    };
    // Hands on the registry itself, since the settings view reads the added sections from it when
    // built. Sections registered after this line but before then still appear.
    views.settings = [](const ViewContext& context, QWidget* parent) -> QWidget* {
        return new SettingsView(context.model, context.views, parent);
    };
    views.welcome = [](const ViewContext& context, QWidget* parent) -> QWidget* {
        return new WelcomeView(context.model, parent);
    };
}

} // namespace vellumbry::app
