/*
 * Splits the problem line once, at construction, into the panel's texts and a window title, which
 * is then handed over at each show and withdrawn at each hide.
 */
#include "ProblemPage.h"

#include "ProblemText.h"

#include "widgets/EmptyStatePanel.h"

#include <QVBoxLayout>

namespace vellumbry::app {

ProblemPage::ProblemPage(const std::string& problem, const std::string& collectionName, QWidget* parent)
    : QWidget(parent)
{
    const ProblemText text = problemText(problem);
    // A problem line without ": " yields no file; for a collection named Shop the title is then
    // "The Collection Folder — Shop".
    const QString file
        = text.file.empty() ? QStringLiteral("The Collection Folder") : QString::fromStdString(text.file);
    panel_ = new EmptyStatePanel(file, "exclamationmark.triangle", QString::fromStdString(text.description()), this);
    title_ = file + QStringLiteral(" \u2014 ") + QString::fromStdString(collectionName);
    setObjectName(QStringLiteral("problemPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel_);
}

void ProblemPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    titleWhileShown_.shown(title_);
}

void ProblemPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    titleWhileShown_.hidden();
}

} // namespace vellumbry::app
