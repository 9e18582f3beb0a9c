/*
 * Shows a row of tabs and, below it, the editor of the current one. A click only sets the model's
 * tab choice; the model's signal comes back to mark the button and, if needed, swap the content.
 * Changes to the request itself refresh counts and selection but keep the editor, which follows
 * the binding on its own.
 */
#include "request/RequestEditor.h"

#include "request/RequestBinding.h"
#include "request/RequestTabContent.h"
#include "request/RequestTabs.h"
#include "request/TabStrip.h"
#include "widgets/EditorParts.h"
#include "widgets/TabButton.h"
#include "widgets/ViewRegistry.h"

#include "AppModel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vellumbry::app {

RequestEditor::RequestEditor(const ViewContext& context, RequestBinding& binding, QWidget* parent)
    : QWidget(parent)
    , context_(context)
    , binding_(binding)
    , contentTab_(RequestTab::params)
{
    setObjectName(QStringLiteral("requestEditor"));
    // The set of tabs is settled here from the request's kind. tabs_ and buttons_ are filled in
    // step, so an index into one is valid for the other.
    const auto tabs = requestTabs(binding.read().kind);
    tabs_.assign(tabs.begin(), tabs.end());

    strip_ = new TabStrip(this);
    for (const RequestTab tab : tabs_) {
        auto* button = new TabButton(title(tab), std::nullopt, false);
        button->setObjectName(QString::fromLatin1(rawValue(tab).data(), qsizetype(rawValue(tab).size())));
        connect(button, &TabButton::clicked, this, [this, tab] { select(tab); });
        strip_->addTab(button);
        buttons_.push_back(button);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(strip_);
    layout->addWidget(dividerLine(this));

    connect(&binding, &RequestBinding::changed, this, &RequestEditor::refreshTabs);
    connect(&context.model, &AppModel::requestTabChanged, this, [this] {
        refreshTabs();
        // The choice can change while the tab shown does not: if this kind lacks both the old and
        // the new choice, its fallback tab stays and the editor is not rebuilt.
        if (currentTab() != contentTab_)
            showContent();
    });
    refreshTabs();
    showContent();
}

RequestTab RequestEditor::currentTab() const
{
    return currentRequestTab(binding_.read().kind, context_.model.requestTab());
}

TabButton* RequestEditor::tabButton(RequestTab tab) const
{
    const auto found = std::find(tabs_.begin(), tabs_.end(), tab);
    return found == tabs_.end() ? nullptr : buttons_[std::size_t(found - tabs_.begin())];
}

void RequestEditor::select(RequestTab tab)
{
    if (context_.model.requestTab() != tab)
        context_.model.setRequestTab(tab);
}

void RequestEditor::refreshTabs()
{
    const APIRequest request = binding_.read();
    const RequestTab current = currentRequestTab(request.kind, context_.model.requestTab());
    for (std::size_t index = 0; index < tabs_.size(); ++index) {
        buttons_[index]->setCount(badgeCount(tabs_[index], request));
        buttons_[index]->setSelected(tabs_[index] == current);
        if (tabs_[index] == current)
            strip_->setCurrent(buttons_[index]);
    }
}

void RequestEditor::showContent()
{
    // Recorded before the build, as the tab later choices are compared with.
    contentTab_ = currentTab();
    // Later: the old editor may be the one whose signal asked for another tab.
    if (content_) {
        // Hidden at once, because deleteLater leaves it alive until control is back in the event
        // loop, and it would share the layout with its successor till then.
        content_->hide();
        content_->deleteLater();
    }
    content_ = makeTabContent(contentTab_, context_, binding_, this);
    content_->setObjectName(QStringLiteral("tabContent"));
    layout()->addWidget(content_);
    // The cast holds because the constructor installs a QVBoxLayout. The stretch gives the editor
    // the height left over by the strip and the divider.
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(content_, 1);
}

} // namespace vellumbry::app
