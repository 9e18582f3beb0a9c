#pragma once

#include <QAbstractItemView>
#include <QFocusEvent>

#include <functional>

namespace vellumbry::app {

// Coming into a view by the keyboard, tells assistive technology its current row, not only the
// view ("History, list"): Qt tells the view's own focus after the focus event is handled, and a
// row only when the current row changes. `tell` has the view tell its current row as the arrow
// keys would (its currentChanged with the current row); it runs once the view's focus was told.
inline void tellCurrentRowOnFocus(QAbstractItemView& view, const QFocusEvent& event, std::function<void()> tell)
{
    if (event.reason() == Qt::MouseFocusReason)
        return;
    QMetaObject::invokeMethod(
        &view,
        [&view, tell = std::move(tell)] {
            if (view.hasFocus() && view.currentIndex().isValid())
                tell();
        },
        Qt::QueuedConnection);
}

// A list view that tells assistive technology its current row has the focus only while the list
// has it, and tells it as the focus comes in. Qt 6.4's list views tell it whenever the current
// row changes, focused or not: when a list is rebuilt or follows a choice made elsewhere, a
// screen reader hears the focus jump into a list the user is not in, and back.
template <class ListView>
class FocusTellingList : public ListView {
public:
    using ListView::ListView;

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override
    {
        if (this->hasFocus())
            ListView::currentChanged(current, previous);
        else
            QAbstractItemView::currentChanged(current, previous);
    }

    void focusInEvent(QFocusEvent* event) override
    {
        ListView::focusInEvent(event);
        // With no current row yet, the keys start at the first, as Qt's own first focus does.
        if (!this->currentIndex().isValid() && event->reason() != Qt::MouseFocusReason && this->model()
            && this->model()->rowCount(this->rootIndex()) > 0)
            this->selectionModel()->setCurrentIndex(
                this->model()->index(0, 0, this->rootIndex()), QItemSelectionModel::NoUpdate);
        tellCurrentRowOnFocus(*this, *event, [this] { currentChanged(this->currentIndex(), this->currentIndex()); });
    }
};

} // namespace vellumbry::app
