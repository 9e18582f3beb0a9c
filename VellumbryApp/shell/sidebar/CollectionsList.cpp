#include "CollectionsList.h"

#include "CollectionTree.h"

#include "AppModel.h"

#include "widgets/PlainText.h"
#include "widgets/ThemeTint.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellumbry::app {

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
    const auto follow = [this] { setCurrentWidget(model_.workspaces().empty() ? empty_ : tree_); };
    connect(&model_, &AppModel::workspacesChanged, this, follow);
    follow();
}

} // namespace vellumbry::app
