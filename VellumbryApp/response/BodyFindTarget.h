#pragma once

#include "widgets/FindBar.h"

namespace vellumbry::app {

class BodyTextView;

// The response body as the find bar searches it: its whole text, though the view lays out only
// the lines on screen.
class BodyFindTarget : public FindTarget {
public:
    explicit BodyFindTarget(BodyTextView& view);

    bool findAndSelect(const QString& query, FindFrom from) override;
    MatchPlace placeOfSelection(const QString& query) const override;
    QString selectedRow() const override;
    QWidget& view() override;
    bool searchesPartOnly() const override { return partOnly_; }
    void setPartOnly(bool partOnly) { partOnly_ = partOnly; }

private:
    BodyTextView& view_;
    bool partOnly_ = false;
};

} // namespace vellumbry::app
