#include "response/BodyTextPage.h"

#include "response/BodyFindTarget.h"
#include "response/BodyTextView.h"

#include "AppModel.h"

#include <QPointer>

#include <exception>
#include <memory>

namespace vellumbry::app {

BodyTextPage::BodyTextPage(QWidget* parent)
    : QWidget(parent)
    , text_(new BodyTextView(this))
    , findBar_(new FindBar(std::make_unique<BodyFindTarget>(*text_), this))
{
    findBar_->placeAbove(*text_, *this);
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
