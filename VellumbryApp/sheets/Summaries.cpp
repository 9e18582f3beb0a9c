/*
 * Builds the detail pages for a folder and for a whole collection and keeps them in step with a
 * workspace. Each constructor lays out its widgets, connects collectionChanged to refresh, and
 * calls refresh for the first fill. refresh reads the collection anew and changes the texts,
 * visibility and enabled state of widgets that already exist; only the lines for problem files are
 * made again. The buttons act through the model. Both pages hold the model and the workspace by
 * reference, so these must outlive them.
 */
#include "Summaries.h"

#include "SheetStyle.h"
#include "SummaryTexts.h"

#include "AppModel.h"

#include "widgets/Icons.h"
#include "widgets/PlainText.h"
#include "widgets/ScrollPages.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vellumbry::app {

namespace {

constexpr int pagePadding = 24;
constexpr int itemSpacing = 14;

// Returns the label it was given, so it can wrap the call that makes one.
QLabel* selectable(QLabel* label)
{
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

QFont bold(QFont font)
{
    font.setBold(true);
    return font;
}

// The parent owns the button and is also the context of the connection. The action is called
// without a check, so it must not be empty.
QPushButton* button(const QString& title, QWidget* parent, std::function<void()> action)
{
    auto* made = new QPushButton(title, parent);
    QObject::connect(made, &QPushButton::clicked, parent, [action = std::move(action)] { action(); });
    return made;
}

} // namespace

FolderSummary::FolderSummary(AppModel& model, Workspace& workspace, std::string folderID, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , workspace_(workspace)
    , folderID_(std::move(folderID))
{
    setObjectName(QStringLiteral("folderSummary"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(pagePadding, pagePadding, pagePadding, pagePadding);
    layout->setSpacing(itemSpacing);

    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    auto* symbol = new QLabel(this);
    // The icon is as tall as a line of the name's style, so it grows with the application font.
    const int iconSize = QFontMetrics(textFont(TextStyle::title2)).height();
    symbol->setPixmap(symbolIcon("folder").pixmap(iconSize, iconSize));
    title->addWidget(symbol);
    name_ = styledLabel(QString(), TextStyle::title2, this);
    name_->setObjectName(QStringLiteral("name"));
    // title2 is a regular weight in the scale, so the bold is added here on top of its size.
    name_->setFont(bold(name_->font()));
    title->addWidget(name_, 1);
    layout->addLayout(title);

    counts_ = selectable(secondaryLabel(QString(), TextStyle::body, this));
    counts_->setObjectName(QStringLiteral("counts"));
    layout->addWidget(counts_);
    defaults_ = styledLabel(QString(), TextStyle::callout, this);
    defaults_->setObjectName(QStringLiteral("defaults"));
    layout->addWidget(defaults_);

    auto* actions = new QHBoxLayout;
    // Passes this folder's ID as the place for the request; the collection page passes an empty
    // string there.
    newRequest_ = button(QStringLiteral("New Request Here"), this,
        [this] { model_.newRequest(RequestKind::http, &workspace_, folderID_); });
    newRequest_->setObjectName(QStringLiteral("newRequest"));
    settings_ = button(QStringLiteral("Folder Settings\u2026"), this, [this] {
        // The sheet carries the workspace's ID and not a reference; its builder looks the
        // workspace up again when the sheet opens.
        model_.setSheet(Sheet { Sheet::Defaults { workspace_.id(), folderID_ } });
    });
    settings_->setObjectName(QStringLiteral("folderSettings"));
    actions->addWidget(newRequest_);
    actions->addWidget(settings_);
    actions->addStretch(1);
    layout->addLayout(actions);

    docsDivider_ = divider(this);
    layout->addWidget(docsDivider_);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("docsArea"));
    // Lets the label take the width of the view, so that long docs wrap and scroll downwards only
    // as needed.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With the bar always there, the width for the text stays the same when docs grow past the
    // page, and the lines don't wrap anew.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    docs_ = selectable(styledLabel(QString(), TextStyle::body, scroll));
    docs_->setObjectName(QStringLiteral("docs"));
    docs_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll->setWidget(docs_);
    docsArea_ = scroll;
    layout->addWidget(scroll, 1);
    // Keeps the items at the top while there are no docs to fill the page.
    filler_ = new QWidget(this);
    // Has the same stretch as the docs area. refresh shows exactly one of the two, and that one
    // takes the spare height.
    layout->addWidget(filler_, 1);

    // Connected once the widgets exist, because refresh uses all of them without a check.
    connect(&workspace_, &Workspace::collectionChanged, this, &FolderSummary::refresh);
    refresh();
}

void FolderSummary::refresh()
{
    const APICollection& collection = workspace_.collection();
    // Looked up on every refresh and never kept, since a change to the collection can remove the
    // folder. Without it the name line falls back to the ID, the count is 0, and the defaults and
    // docs are hidden.
    const APIFolder* folder = collection.folder(folderID_);
    const QString name = folder ? qString(folder->name) : QString();
    setWindowTitle(name);
    name_->setText(folder ? name : qString(folderID_));
    counts_->setText(
        SummaryTexts::folderCounts(folder ? APICollection::flattenRequests(folder->items).size() : 0, folderID_));
    // The null check has to come first. An empty set of defaults hides the line too, so its
    // lead-in never stands alone.
    const bool hasDefaults = folder && !folder->defaults.isEmpty();
    defaults_->setText(hasDefaults ? SummaryTexts::defaults(folder->defaults) : QString());
    defaults_->setVisible(hasDefaults);
    // In a read-only workspace both buttons are greyed out but stay in place.
    const bool writable = !workspace_.isReadOnly();
    newRequest_->setEnabled(writable);
    settings_->setEnabled(writable);
    const bool hasDocs = folder && !folder->docs.empty();
    docs_->setText(hasDocs ? qString(folder->docs) : QString());
    // The divider, the docs and the filler switch together; showing the docs area and the filler
    // at once would split the spare height between them.
    docsDivider_->setVisible(hasDocs);
    docsArea_->setVisible(hasDocs);
    filler_->setVisible(!hasDocs);
}

CollectionSummary::CollectionSummary(AppModel& model, Workspace& workspace, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , workspace_(workspace)
{
    setObjectName(QStringLiteral("collectionSummary"));
    // Made without a parent, because fillWithScrollArea puts it into this view at the end. The
    // whole page scrolls here, while the folder page scrolls only its docs.
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(pagePadding, pagePadding, pagePadding, pagePadding);
    layout->setSpacing(itemSpacing);

    name_ = selectable(styledLabel(QString(), TextStyle::largeTitle, page));
    name_->setObjectName(QStringLiteral("name"));
    layout->addWidget(name_);
    path_ = selectable(secondaryLabel(QString(), TextStyle::callout, page));
    path_->setObjectName(QStringLiteral("path"));
    // Replaces the font set by the label helper with the fixed one at the same style.
    path_->setFont(monospacedFont(TextStyle::callout));
    layout->addWidget(path_);
    counts_ = selectable(styledLabel(QString(), TextStyle::body, page));
    counts_->setObjectName(QStringLiteral("counts"));
    layout->addWidget(counts_);
    defaults_ = styledLabel(QString(), TextStyle::callout, page);
    defaults_->setObjectName(QStringLiteral("defaults"));
    layout->addWidget(defaults_);

    auto* actions = new QHBoxLayout;
    newRequest_ = button(QStringLiteral("New Request"), page,
        [this] { model_.newRequest(RequestKind::http, &workspace_, std::string()); });
    newRequest_->setObjectName(QStringLiteral("newRequest"));
    actions->addWidget(newRequest_);
    actions->addWidget(button(QStringLiteral("Collection Settings\u2026"), page, [this] {
        // No folder ID: the sheet is for the defaults of the collection itself.
        model_.setSheet(Sheet { Sheet::Defaults { workspace_.id(), std::nullopt } });
    }));
    actions->addWidget(button(QStringLiteral("Environments\u2026"), page,
        [this] { model_.setSheet(Sheet { Sheet::Environments { workspace_.id() } }); }));
    actions->addWidget(
        button(QStringLiteral("Show in File Manager"), page, [this] { model_.revealInFinder(workspace_); }));
    convert_ = button(QStringLiteral("Convert to YAML\u2026"), page, [this] { model_.convertCollection(workspace_); });
    convert_->setObjectName(QStringLiteral("convert"));
    actions->addWidget(convert_);
    actions->addStretch(1);
    layout->addLayout(actions);

    problems_ = new QGroupBox(QStringLiteral("Files not opened"), page);
    problems_->setObjectName(QStringLiteral("problems"));
    // Stays empty until refresh adds one line for each problem.
    problemLines_ = new QVBoxLayout(problems_);
    layout->addWidget(problems_);

    docsDivider_ = divider(page);
    layout->addWidget(docsDivider_);
    docs_ = selectable(styledLabel(QString(), TextStyle::body, page));
    docs_->setObjectName(QStringLiteral("docs"));
    layout->addWidget(docs_);
    // Unlike the divider above the docs, this one is never hidden, since the note under it is
    // always shown.
    layout->addWidget(divider(page));
    layout->addWidget(secondaryLabel(QStringLiteral("These are plain files: commit them with Git to share the "
                                                    "collection. Bruno 3 opens the same folder. Passwords and tokens "
                                                    "stay in your keyring."),
        TextStyle::callout, page));
    layout->addStretch(1);
    fillWithScrollArea(this, page, Qt::ScrollBarAlwaysOn);

    connect(&workspace_, &Workspace::collectionChanged, this, &CollectionSummary::refresh);
    refresh();
}

void CollectionSummary::refresh()
{
    const APICollection& collection = workspace_.collection();
    setWindowTitle(qString(collection.name));
    name_->setText(qString(collection.name));
    path_->setText(QString::fromStdString(workspace_.root().string()));
    counts_->setText(SummaryTexts::collectionCounts(APICollection::flattenRequests(collection.items).size(),
        collection.allFolders().size(), collection.environments.size(), workspace_.formatDescription()));
    const bool hasDefaults = !collection.defaults.isEmpty();
    defaults_->setText(hasDefaults ? SummaryTexts::defaults(collection.defaults) : QString());
    defaults_->setVisible(hasDefaults);
    // Creating a request and converting exclude each other: a read-only workspace offers Convert
    // and greys out New Request, and a writable one does the opposite.
    newRequest_->setEnabled(!workspace_.isReadOnly());
    convert_->setVisible(workspace_.isReadOnly());

    // Takes the first item until takeAt returns null. A layout item doesn't own its widget, so
    // both are deleted; a label merely taken out of the layout would remain a child of the box,
    // under the new lines.
    while (QLayoutItem* old = problemLines_->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    // The lines keep the collection's order, and the box is their parent, so they go with it if no
    // refresh comes first.
    for (const std::string& problem : collection.problems) {
        QLabel* line = selectable(styledLabel(qString(problem), TextStyle::callout, problems_));
        problemLines_->addWidget(line);
    }
    // Without problems the box goes too, title and all.
    problems_->setVisible(!collection.problems.empty());
    const bool hasDocs = !collection.docs.empty();
    docs_->setText(qString(collection.docs));
    docsDivider_->setVisible(hasDocs);
    docs_->setVisible(hasDocs);
}

} // namespace vellumbry::app
