#pragma once

#include "bundle/FolderContents.h"
#include "bundle/ManifestChecks.h"

#include <QWidget>

#include <vector>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace vellumbry::app {

// The Files & Checks tab: the checks' findings, a summary of what the bundle holds, the file
// list (the first 400 rows, the rest counted) and what stays out. It only shows.
class MCPBFilesView : public QWidget {
    Q_OBJECT
public:
    explicit MCPBFilesView(QWidget* parent = nullptr);

    void setIssues(const std::vector<MCPBIssue>& issues);
    // While the folder is being read the contents part says so.
    void setReading();
    void setContents(const MCPBContents& contents, bool hasIcon);
    // Scrolls to the checks and gives them the focus, so that they are read.
    void focusChecks();

    // For the tests: the texts the rows show (the file rows once the list is open).
    QStringList issueTexts() const;
    QStringList fileRowTexts() const;
    QString summary() const;
    QString moreLine() const;
    bool showsLeftOut() const;
    QToolButton* filesToggle() const { return filesToggle_; }

private:
    void fillFileRows();

    std::vector<MCPBFile> listed_;  // the files the list shows, at most 400
    bool rowsMade_ = false;
    QWidget* checksGroup_;
    QVBoxLayout* checks_;
    QLabel* summary_;
    QToolButton* filesToggle_;
    QWidget* fileList_;
    QLabel* more_;
    QWidget* leftOut_;
    QVBoxLayout* leftOutRows_;
};

}  // namespace vellumbry::app
