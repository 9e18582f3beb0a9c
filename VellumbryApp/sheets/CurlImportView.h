#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace vellumbry::app {

class AppModel;
class CodeEditor;

// The sheet that turns a pasted curl command into a new request of the current folder. Before
// anything is added it lists the local files the request would read when sent, so a pasted
// command cannot upload a file unnoticed.
class CurlImportView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize size { 620, 380 };

    // `clipboard` is the clipboard's text when the sheet opens.
    CurlImportView(AppModel& model, const QString& clipboard, std::function<void()> dismiss, QWidget* parent = nullptr);

    CodeEditor* editor() const { return editor_; }
    QPushButton* importButton() const { return import_; }
    QLabel* errorLine() const { return error_; }
    QLabel* filesList() const { return files_; }

private:
    void textChanged(const QString& text);
    void importText();

    AppModel& model_;
    std::function<void()> dismiss_;
    QString text_;
    CodeEditor* editor_;
    QLabel* error_;
    QWidget* filesBox_;
    QLabel* files_;
    QPushButton* import_;
};

} // namespace vellumbry::app
