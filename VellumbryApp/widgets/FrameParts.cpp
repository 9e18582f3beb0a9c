/*
 * Builds the lines and the closing row that frame a sheet or panel. Widgets get the caller's
 * parent, which owns them; the footer appends to the caller's column, so it is added after the
 * content.
 */
#include "widgets/FrameParts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellumbry::app {

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QFrame* verticalDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QPushButton* addDoneFooter(QVBoxLayout* column, std::function<void()> dismiss, QWidget* parent)
{
    column->addWidget(divider(parent));
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 12, 12, 12);
    bar->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("Done"), parent);
    done->setObjectName(QStringLiteral("done"));
    done->setDefault(true);
    // With `parent` as the context, the connection ends when it is destroyed, so `parent` must not
    // be null.
    QObject::connect(done, &QPushButton::clicked, parent, [dismiss = std::move(dismiss)] { dismiss(); });
    bar->addWidget(done);
    column->addLayout(bar);
    return done;
}

} // namespace vellumbry::app
