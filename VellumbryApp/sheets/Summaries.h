#pragma once

#include <QWidget>

#include <string>

class QGroupBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vellumbry::app {

class AppModel;
class Workspace;

// The detail page of a selected folder: its name, how many requests it holds, what it gives
// them, two actions and its docs. Follows the collection as it changes; the folder may be gone.
class FolderSummary : public QWidget {
    Q_OBJECT
public:
    FolderSummary(AppModel& model, Workspace& workspace, std::string folderID, QWidget* parent = nullptr);

private:
    void refresh();

    AppModel& model_;
    Workspace& workspace_;
    std::string folderID_;
    QLabel* name_;
    QLabel* counts_;
    QLabel* defaults_;
    QPushButton* newRequest_;
    QPushButton* settings_;
    QWidget* docsDivider_;
    QWidget* docsArea_;
    QLabel* docs_;
    QWidget* filler_;
};

// The detail page of a selected collection: name, folder, counts, defaults, actions, the files
// that didn't open, and its docs.
class CollectionSummary : public QWidget {
    Q_OBJECT
public:
    CollectionSummary(AppModel& model, Workspace& workspace, QWidget* parent = nullptr);

private:
    void refresh();

    AppModel& model_;
    Workspace& workspace_;
    QLabel* name_;
    QLabel* path_;
    QLabel* counts_;
    QLabel* defaults_;
    QPushButton* newRequest_;
    QPushButton* convert_;
    QGroupBox* problems_;
    QVBoxLayout* problemLines_;
    QWidget* docsDivider_;
    QLabel* docs_;
};

} // namespace vellumbry::app
