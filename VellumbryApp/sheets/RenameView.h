#pragma once

#include "Selection.h"

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vellumbry::app {

class AppModel;

// What the rename sheet shows and allows, from the model's state.
namespace RenameRules {
// The name of what the selection names now: its request, its folder or its collection; empty
// when it is gone.
QString currentName(const AppModel& model, const Selection& selection);
QString note(const Selection& selection);
bool canRename(const QString& name);
} // namespace RenameRules

// The sheet that renames a request, folder or collection. It closes first; the model renames
// after, and reports a failure over the main window.
class RenameView : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 400;

    RenameView(AppModel& model, Selection selection, std::function<void()> dismiss, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return field_; }
    QPushButton* renameButton() const { return rename_; }

private:
    void commit();

    AppModel& model_;
    Selection selection_;
    std::function<void()> dismiss_;
    QLineEdit* field_;
    QPushButton* rename_;
    bool committed_ = false;
};

} // namespace vellumbry::app
