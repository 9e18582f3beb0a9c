#pragma once

#include "model/RequestRows.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class QPushButton;

namespace vellumbry::app {

class ElidedLabel;

// A body that is one file: the file's path, a button to choose another one and its content type.
// It shows and edits the first of the body's files; choosing a file makes it the only one.
class FileBodyEditor : public QWidget {
    Q_OBJECT
public:
    // The chooser of a file to send: the path text to store, or none when the user cancelled.
    using PickFile = std::function<std::optional<std::string>()>;

    explicit FileBodyEditor(PickFile pickFile, QWidget* parent = nullptr);

    void setFiles(const std::vector<FileVariant>& files);
    const std::vector<FileVariant>& files() const { return files_; }

    ElidedLabel* pathLabel() const { return path_; }
    QPushButton* chooseButton() const { return choose_; }
    QLineEdit* contentTypeField() const { return contentType_; }

signals:
    void filesEdited(const std::vector<vellumbry::FileVariant>& files);

private:
    void choose();

    PickFile pickFile_;
    std::vector<FileVariant> files_;
    ElidedLabel* path_;
    QPushButton* choose_;
    QLineEdit* contentType_;
};

} // namespace vellumbry::app
