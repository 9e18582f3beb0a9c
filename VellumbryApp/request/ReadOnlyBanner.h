#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace vellumbry::app {

class AppModel;
class Workspace;

// The strip over a request of a collection the app reads but does not write (.bru files, one
// bundled file): why, and "Convert…", which makes an editable copy. Shown exactly while the
// collection is read-only.
class ReadOnlyBanner : public QWidget {
    Q_OBJECT
public:
    ReadOnlyBanner(AppModel& model, Workspace& workspace, QWidget* parent = nullptr);

    QString message() const;
    QPushButton* convertButton() const { return convert_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    AppModel& model_;
    QPointer<Workspace> workspace_;
    QLabel* message_;
    QPushButton* convert_;
};

} // namespace vellumbry::app
