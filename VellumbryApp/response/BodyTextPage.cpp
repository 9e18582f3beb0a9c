/*
 * Puts together a text view, a find bar and a note that the text was cut. showing() returns the
 * page at once, still without its text, and fills it when a background job has made the text. That
 * job touches no widget; the function it returns sets the text and then emits shown().
 */
#include "response/BodyTextPage.h"

#include "response/BodyFindTarget.h"
#include "response/BodyTextView.h"

#include "response/BodyPresentation.h"
#include "widgets/PlainText.h"

#include "AppModel.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>

#include <exception>
#include <memory>

namespace vellumbry::app {

namespace {

// The find bar takes ownership of the target, while the page keeps a plain pointer to it for
// setCut, valid as long as the bar holds the target.
std::unique_ptr<BodyFindTarget> findTarget(BodyTextView& view, BodyFindTarget*& kept)
{
    auto target = std::make_unique<BodyFindTarget>(view);
    kept = target.get();
    return target;
}

} // namespace

// Members are initialized in the order of their declaration: text_ and findTarget_ must be
// declared before findBar_, whose initializer reads the one and writes the other.
BodyTextPage::BodyTextPage(QWidget* parent)
    : QWidget(parent)
    , text_(new BodyTextView(this))
    , findTarget_(nullptr)
    , findBar_(new FindBar(findTarget(*text_, findTarget_), this))
    , cutNote_(plainLabel(cutNote(), this))
{
    // Comes before the note is inserted, since that step needs a box layout on the page and this
    // constructor makes none itself.
    findBar_->placeAbove(*text_, *this);
    cutNote_->setObjectName(QStringLiteral("cutNote"));
    cutNote_->setWordWrap(true);
    cutNote_->setContentsMargins(8, 4, 8, 4);
    cutNote_->hide();
    // Under the find bar, above the text: seen before any of it.
    static_cast<QBoxLayout*>(layout())->insertWidget(1, cutNote_);
}

// The note and the find target change together, so the find bar can tell that it searches a part
// of the body.
void BodyTextPage::setCut(bool cut)
{
    cutNote_->setVisible(cut);
    findTarget_->setPartOnly(cut);
}

BodyTextPage* BodyTextPage::showing(AppModel& model, std::function<std::string()> text, QWidget* parent)
{
    auto* page = new BodyTextPage(parent);
    // The page may be deleted while the job runs; the QPointer then turns null and the result is
    // dropped.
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
