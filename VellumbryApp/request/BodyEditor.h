#pragma once

#include "model/Body.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QComboBox;
class QPushButton;

namespace vellumbry::app {

class CodeEditor;
class FileBodyEditor;
class MultipartEditor;
class RowsTable;

// The Body tab of an HTTP request: a bar choosing the body's mode (and, for JSON, a Format button that indents it), and
// under it the editor of that mode: the code editor for text, a table of form fields, the multipart fields, the file,
// or nothing. Switching the mode changes the mode alone: the text, rows, fields and files of the others stay and come
// back. The owner gives the body and gets every edit back whole.
class BodyEditor : public QWidget {
    Q_OBJECT
public:
    using PickFile = std::function<std::optional<std::string>()>;

    explicit BodyEditor(PickFile pickFile, QWidget* parent = nullptr);

    void setBody(const Body& body);
    const Body& body() const { return body_; }
    // Locks the editors of every mode for reading; the mode picker and Format are locked too.
    void setEditable(bool editable);

    QComboBox* modePicker() const { return modes_; }
    QPushButton* formatButton() const { return format_; }
    // The editor of the current mode, or the placeholder of "No Body".
    QWidget* content() const { return content_; }
    CodeEditor* rawEditor() const;
    RowsTable* formTable() const;
    MultipartEditor* multipartEditor() const;
    FileBodyEditor* fileEditor() const;

signals:
    void bodyEdited(const vellumbry::Body& body);

private:
    void display();
    void makeContent();
    void edit(const std::function<void(Body&)>& change);

    PickFile pickFile_;
    Body body_;
    bool editable_ = true;
    QComboBox* modes_;
    QPushButton* format_;
    QWidget* contentHolder_;
    QWidget* content_ = nullptr;
    std::optional<Body::Mode> contentMode_;
};

} // namespace vellumbry::app
