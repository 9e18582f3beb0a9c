#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QToolBar>

class QToolButton;
class QMenu;

namespace vellumbry::app {

class AppModel;
class Workspace;

// The main window's toolbar: the "New" menu, the environment menu of the current collection and
// the "Import" menu. It shows the model's state and calls its operations.
class MainToolbar : public QToolBar {
    Q_OBJECT
public:
    MainToolbar(AppModel& model, QWidget* parent);

    QToolButton* newButton() const { return new_; }
    QToolButton* environmentButton() const { return environment_; }
    QToolButton* importButton() const { return import_; }

private:
    void follow();
    void showEnvironment();
    void fillEnvironmentMenu();
    QMenu* makeNewMenu();
    QMenu* makeImportMenu();

    AppModel& model_;
    QToolButton* new_;
    QToolButton* environment_;
    QAction* environmentItem_ = nullptr;
    QToolButton* import_;
    QPointer<Workspace> watched_;
    QList<QMetaObject::Connection> watching_;
};

} // namespace vellumbry::app
