/*
 * Builds a fixed-width sheet around one Markdown resource: guideText() reads it while the
 * constructor's initialiser list runs, and links activated in the resulting document open through
 * the desktop.
 */
#include "GuideView.h"

#include "MarkdownDocument.h"
#include "SheetResources.h"
#include "SheetStyle.h"

#include "widgets/ScreenFittingArea.h"

#include <QDesktopServices>
#include <QFile>
#include <QStringDecoder>
#include <QVBoxLayout>

namespace vellumbry::app {

QString GuideView::guideText(const QString& resource)
{
    initSheetResources();
    QFile file(QStringLiteral(":/guides/") + resource + QStringLiteral(".md"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion runs on assignment to the QString, so hasError() has to be asked after it;
    // being stateless, the decoder also counts a sequence cut off at the end as an error.
    const QString text = decoder.decode(file.readAll());
    return decoder.hasError() ? QString() : text;
}

GuideView::GuideView(const QString& resource, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
    , document_(new MarkdownDocument(guideText(resource), this))
{
    setObjectName(QStringLiteral("guide"));
    setFixedWidth(preferredSize.width());
    setMaximumHeight(preferredSize.height());
    ScreenFittingArea::markScrollsItself(*this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    document_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(document_, &MarkdownDocument::linkActivated, this, [](const QUrl& url) { QDesktopServices::openUrl(url); });
    // The stretch gives spare height to the document, so the footer keeps its own.
    layout->addWidget(document_, 1);
    addDoneFooter(layout, std::move(dismiss), this);
}

} // namespace vellumbry::app
