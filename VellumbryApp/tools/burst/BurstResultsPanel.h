#pragma once

#include "tools/LoadBurst.h"
#include "widgets/Accessibility.h"

#include <QFrame>

class QLabel;
class QVBoxLayout;

namespace vellumbry::app {

// The summary of a finished burst: the headline, the median, 95th percentile, fastest and
// slowest times, the rate, and one row per status and per reason a send got no answer.
// For a screen reader it is a stop of the Tab chain, a group whose description is its figures.
class BurstResultsPanel : public QFrame, public DescribesItself {
    Q_OBJECT
public:
    explicit BurstResultsPanel(QWidget* parent = nullptr);

    QAccessibleInterface* makeAccessibleInterface() override;

    void show(const BurstSummary& summary);

    QLabel* headline() const { return headline_; }
    // The value under a cell's caption ("Median", "95th percentile", "Fastest", "Slowest").
    QString cellValue(const QString& caption) const;
    QLabel* rateLine() const { return rate_; }
    // Each status and no-answer row as its accessibility reads it: "200 OK, 48", "No answer: …, 2".
    QStringList rows() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* makeCell(const QString& caption, QLabel*& value);
    void clearRows();

    QLabel* headline_;
    QLabel* median_ = nullptr;
    QLabel* percentile95_ = nullptr;
    QLabel* fastest_ = nullptr;
    QLabel* slowest_ = nullptr;
    QLabel* rate_;
    QVBoxLayout* rows_;
};

} // namespace vellumbry::app
