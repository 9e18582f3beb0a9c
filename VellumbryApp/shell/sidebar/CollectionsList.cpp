/*
 * Shows the collection tree while a workspace is open, and otherwise a page with a button to open
 * a collection folder. The page and the keyboard focus follow the model's workspaces together. For
 * assistive technology it presents the visible collection headers, from top to bottom, ahead of
 * its ordinary children.
 */
#include "CollectionsList.h"

#include "CollectionHeader.h"
#include "CollectionTree.h"

#include "AppModel.h"

#include "widgets/PlainText.h"
#include "widgets/ThemeTint.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vellumbry::app {

namespace {

// The headers lie on the tree's viewport, so they are not direct children of this widget and have
// to be added by hand.
class Accessible : public QAccessibleWidget {
public:
    explicit Accessible(CollectionsList& list)
        : QAccessibleWidget(&list, QAccessible::LayeredPane)
    {
    }

    int childCount() const override { return int(headers().size()) + QAccessibleWidget::childCount(); }

    QAccessibleInterface* child(int index) const override
    {
        const std::vector<CollectionHeader*> shown = headers();
        if (index < 0)
            return nullptr;
        if (index < int(shown.size()))
            return QAccessible::queryAccessibleInterface(shown[std::size_t(index)]);
        // With two headers, indexes 0 and 1 are theirs and index 3 is the widget's own child 1.
        return QAccessibleWidget::child(index - int(shown.size()));
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        const std::vector<CollectionHeader*> shown = headers();
        const auto found = std::find(shown.begin(), shown.end(), child->object());
        if (found != shown.end())
            return int(found - shown.begin());
        const int other = QAccessibleWidget::indexOfChild(child);
        // A child unknown to the base stays -1; adding the headers to it would give a false but
        // valid index.
        return other < 0 ? -1 : other + int(shown.size());
    }

private:
    // Asked afresh each time, so the indexes follow headers that come, go or move.
    std::vector<CollectionHeader*> headers() const { return static_cast<CollectionsList*>(widget())->headers(); }
};

} // namespace

CollectionsList::CollectionsList(AppModel& model, QWidget* parent)
    : QStackedWidget(parent)
    , model_(model)
    , tree_(new CollectionTree(model, this))
    , empty_(new QWidget(this))
{
    setObjectName(QStringLiteral("collectionsList"));
    empty_->setObjectName(QStringLiteral("noCollection"));
    auto* layout = new QVBoxLayout(empty_);
    layout->setSpacing(10);
    layout->addStretch(1);
    QLabel* line = plainLabel(QStringLiteral("No collection open"), empty_);
    line->setAlignment(Qt::AlignCenter);
    tintText(line, ThemeColor::secondaryText());
    layout->addWidget(line, 0, Qt::AlignHCenter);
    auto* open = new QPushButton(QStringLiteral("Open Collection Folder\u2026"), empty_);
    open->setObjectName(QStringLiteral("openCollectionFolder"));
    connect(open, &QPushButton::clicked, this, [this] { model_.chooseCollectionFolder(); });
    layout->addWidget(open, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    addWidget(tree_);
    addWidget(empty_);
    // Also run once below, as no signal announces the state at the start. The focus goes to the
    // button when there is no tree to show.
    const auto follow = [this, open] {
        setCurrentWidget(model_.workspaces().empty() ? empty_ : tree_);
        setFocusProxy(model_.workspaces().empty() ? static_cast<QWidget*>(open) : tree_);
    };
    connect(&model_, &AppModel::workspacesChanged, this, follow);
    follow();
}

std::vector<CollectionHeader*> CollectionsList::headers() const
{
    // The tree lays them on its viewport, one a section, over the section's first row.
    const QList<CollectionHeader*> laid = tree_->findChildren<CollectionHeader*>();
    std::vector<CollectionHeader*> shown;
    // With the empty page in front the tree is hidden, and its headers with it, so the list is
    // empty.
    for (CollectionHeader* header : laid)
        if (header->isVisible())
            shown.push_back(header);
    // findChildren does not go by position on the screen, so the order is taken from the headers'
    // heights.
    std::sort(shown.begin(), shown.end(),
        [](const CollectionHeader* a, const CollectionHeader* b) { return a->y() < b->y(); });
    return shown;
}

QAccessibleInterface* CollectionsList::makeAccessibleInterface()
{
    return new Accessible(*this);
}

} // namespace vellumbry::app
