#include "response/BodyTextPage.h"

#include "response/BodyFindTarget.h"
#include "response/BodyTextView.h"

#include "AppModel.h"

#include <QAction>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>
#include <memory>

namespace vellumbry::app {

BodyTextPage::BodyTextPage(QWidget* parent)
    : QWidget(parent)
    , text_(new BodyTextView(this))
    , findBar_(new FindBar(std::make_unique<BodyFindTarget>(*text_), this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(findBar_);
    layout->addWidget(text_, 1);
    auto* find = new QAction(QStringLiteral("Find\u2026"), this);
    find->setShortcut(QKeySequence::Find);
    find->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QAction::triggered, findBar_, &FindBar::open);
    addAction(find);
}

BodyTextPage* BodyTextPage::showing(AppModel& model, std::function<std::string()> text, QWidget* parent)
{
    auto* page = new BodyTextPage(parent);
    model.runInBackground([text = std::move(text), page = QPointer<BodyTextPage>(page)]() -> std::function<void()> {
        std::shared_ptr<const ShownText> shown;
        try {
            shown = std::make_shared<const ShownText>(ShownText::plain(text()));
        } catch (const std::exception& error) {
            // Out of memory, most likely: say so where the text would be.
            shown = std::make_shared<const ShownText>(
                ShownText::plain(std::string("The text couldn\u2019t be shown: ") + error.what()));
        }
        return [page, shown] {
            if (!page)
                return;
            page->text_->setText(shown);
            emit page->shown();
        };
    });
    return page;
}

} // namespace vellumbry::app
