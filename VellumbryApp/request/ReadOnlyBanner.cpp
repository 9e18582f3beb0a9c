/*
 * Shows why a collection is read-only and offers to convert it. The text comes from
 * readOnlyMessage(), and follow() asks for it again at each collection change, so the banner
 * appears and disappears with the collection's state. The workspace is held through a QPointer,
 * which turns null when the workspace is destroyed, and each use checks it first.
 */
#include "request/ReadOnlyBanner.h"

#include "request/ReadOnlyBannerText.h"
#include "widgets/Colors.h"
#include "widgets/EditorParts.h"
#include "widgets/Icons.h"

#include "AppModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace vellumbry::app {

namespace {

// The system yellow of light and dark, laid thinly under the banner.
constexpr ThemeColor bannerYellow = ThemeColor::adaptive({ 1.0F, 0.8F, 0.0F }, { 1.0F, 0.839F, 0.039F });

} // namespace

ReadOnlyBanner::ReadOnlyBanner(AppModel& model, Workspace& workspace, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , workspace_(&workspace)
    , message_(new QLabel(this))
    , convert_(new QPushButton(QStringLiteral("Convert\u2026"), this))
{
    setObjectName(QStringLiteral("readOnlyBanner"));
    auto* lock = new QLabel(this);
    // Drawn once, in the text colour of the palette at construction.
    lock->setPixmap(symbolIcon("lock", palette().color(QPalette::WindowText)).pixmap(16, 16));
    lock->setAccessibleName(QString());
    // Plain text, because the message can quote a line of the root file's problem, and markup in
    // it must not be interpreted.
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setFont(calloutFont());
    convert_->setAutoDefault(false);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->addWidget(lock);
    layout->addWidget(message_, 1);
    layout->addWidget(convert_);

    connect(convert_, &QPushButton::clicked, this, [this] {
        if (workspace_)
            model_.convertCollection(*workspace_);
    });
    connect(&workspace, &Workspace::collectionChanged, this, &ReadOnlyBanner::follow);
    follow();
}

QString ReadOnlyBanner::message() const
{
    return message_->text();
}

void ReadOnlyBanner::follow()
{
    const QString text
        = workspace_ ? readOnlyMessage(workspace_->collection().format, workspace_->rootProblem()) : QString();
    message_->setText(text);
    // A root file to mend is no reason to convert the collection.
    convert_->setVisible(workspace_ && !workspace_->rootProblem());
    // The empty text is the sign of a writable collection or a closed one, and either hides the
    // whole strip.
    setVisible(!text.isEmpty());
}

void ReadOnlyBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor fill = bannerYellow.resolve(palette());
    // At 15 percent opacity the window's own background shows through the yellow.
    fill.setAlphaF(0.15F);
    painter.fillRect(rect(), fill);
}

} // namespace vellumbry::app
