#pragma once

#include "base/UUID.h"

#include <QBoxLayout>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <vector>

namespace vellumbry::app {

// One line widget per row of a list, matched by the row's id, in the list's order inside a box
// layout from `first` on. A row that stays keeps its line, and with it the focus and the caret
// of a field being typed in; a new row gets a new line; the lines of rows that are gone are
// hidden at once and deleted later (one of them may be handling the click that removed it).
// `Line` is a widget with a public `UUID id`.
template <class Line> class KeyedLines {
public:
    // The layout the lines go into, from its item `first` on; before any sync.
    void attach(QBoxLayout& layout, int first = 0)
    {
        layout_ = &layout;
        first_ = first;
    }

    template <class Row>
    void sync(const std::vector<Row>& rows, const std::function<Line*(const Row&)>& make,
        const std::function<void(Line&, const Row&)>& show)
    {
        std::vector<Line*> kept;
        kept.reserve(rows.size());
        for (const Row& row : rows) {
            const auto found = std::find_if(
                lines_.begin(), lines_.end(), [&](const Line* line) { return line && line->id == row.id; });
            Line* line = nullptr;
            if (found != lines_.end()) {
                line = *found;
                *found = nullptr;
            } else {
                line = make(row);
                line->id = row.id;
            }
            show(*line, row);
            kept.push_back(line);
        }
        for (Line* gone : lines_) {
            if (gone) {
                gone->hide();
                layout_->removeWidget(gone);
                gone->deleteLater();
            }
        }
        lines_ = std::move(kept);
        for (std::size_t index = 0; index < lines_.size(); ++index) {
            const int at = first_ + static_cast<int>(index);
            if (layout_->indexOf(lines_[index]) != at) {
                layout_->removeWidget(lines_[index]);
                layout_->insertWidget(at, lines_[index]);
            }
            lines_[index]->show();
        }
    }

    const std::vector<Line*>& lines() const { return lines_; }

private:
    QBoxLayout* layout_ = nullptr;
    int first_ = 0;
    std::vector<Line*> lines_;
};

} // namespace vellumbry::app
