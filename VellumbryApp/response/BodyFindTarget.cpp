/*
 * Lets a find bar search and select in a BodyTextView; the view's selection is the search
 * position, so nothing about the last match is stored here.
 */
#include "response/BodyFindTarget.h"

#include "response/BodyTextView.h"
#include "response/TextSearch.h"

namespace vellumbry::app {

BodyFindTarget::BodyFindTarget(BodyTextView& view)
    : view_(view)
{
}

bool BodyFindTarget::findAndSelect(const QString& query, FindFrom from)
{
    const auto [start, end] = view_.selection();
    const auto match = findText(view_.text().text(), query, from == FindFrom::next ? end : start,
        from == FindFrom::previous ? SearchDirection::backward : SearchDirection::forward);
    if (!match)
        return false;
    view_.select(match->start, match->end);
    return true;
}

MatchPlace BodyFindTarget::placeOfSelection(const QString& query) const
{
    // The place counts from 1: with two matches before the start of the selection and five in all,
    // the result is 3 and 5.
    const MatchCount counted = countText(view_.text().text(), query, view_.selection().first);
    return { counted.before + 1, counted.count };
}

QString BodyFindTarget::selectedRow() const
{
    // The row's bounds are byte offsets into UTF-8 text, so the slice is cut first and decoded
    // afterwards.
    const auto [start, end] = view_.rowAround(view_.selection().first);
    return QString::fromUtf8(view_.text().text().data() + start, static_cast<qsizetype>(end - start));
}

QWidget& BodyFindTarget::view()
{
    return view_;
}

} // namespace vellumbry::app
