#pragma once

#include "request/KeyedLines.h"

#include "model/RequestRows.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vellumbry::app {

// The fields of a multipart form body, one line each: on or off, the name, text or file, the
// text or the chosen file, and a remove button; "Add Field" below. Switching a field between
// text and file keeps both its text and its files. The owner gives the fields and gets every
// edit back as the changed list.
class MultipartEditor : public QWidget {
    Q_OBJECT
public:
    using PickFile = std::function<std::optional<std::string>()>;
    struct FieldLine;

    explicit MultipartEditor(PickFile pickFile, QWidget* parent = nullptr);
    ~MultipartEditor() override;

    void setFields(const std::vector<MultipartField>& fields);
    const std::vector<MultipartField>& fields() const { return fields_; }

    // One line per row, in order.
    std::vector<QWidget*> lines() const;
    QWidget* addButton() const { return add_; }

signals:
    void fieldsEdited(const std::vector<vellumbry::MultipartField>& fields);

private:
    FieldLine* makeLine(const MultipartField& field);
    void showLine(FieldLine& line, const MultipartField& field);
    void change(const UUID& id, const std::function<void(MultipartField&)>& apply);
    void edit(std::vector<MultipartField> edited);
    void choose(const UUID& id);

    PickFile pickFile_;
    std::vector<MultipartField> fields_;
    KeyedLines<FieldLine> lines_;
    QWidget* add_;
};

} // namespace vellumbry::app
