#pragma once

#include "base/UUID.h"

#include <concepts>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace vellumbry::app {

// A row that a rows table edits: told apart by its id, with a name, a value and an on/off switch.
// KeyValue, Param and Variable are such rows; the table touches none of their other fields.
template <class Row>
concept EditableRow = requires(Row row)
{
    {
        row.id
        } -> std::convertible_to<UUID>;
    {
        row.name
        } -> std::convertible_to<std::string>;
    {
        row.value
        } -> std::convertible_to<std::string>;
    {
        row.enabled
        } -> std::convertible_to<bool>;
};

// What a table shows of one row.
struct RowFields {
    UUID id;
    std::string name;
    std::string value;
    bool enabled = true;

    friend bool operator==(const RowFields&, const RowFields&) = default;
};

// The edits a table makes, each naming its row by id.
struct SetRowEnabled {
    UUID id;
    bool enabled = true;
};
struct SetRowName {
    UUID id;
    std::string name;
};
struct SetRowValue {
    UUID id;
    std::string value;
};
struct RemoveRow {
    UUID id;
};
struct AddRow { };
using RowEdit = std::variant<SetRowEnabled, SetRowName, SetRowValue, RemoveRow, AddRow>;

template <EditableRow Row> std::vector<RowFields> rowFields(const std::vector<Row>& rows)
{
    std::vector<RowFields> fields;
    fields.reserve(rows.size());
    for (const Row& row : rows)
        fields.push_back({ row.id, row.name, row.value, row.enabled });
    return fields;
}

// The rows after one edit. An edit reaches every row with its id (ids are unique in practice; a
// removal takes all rows with the id, and the rest keep their order). Adding appends what `make`
// makes.
template <EditableRow Row>
std::vector<Row> editedRows(std::vector<Row> rows, const RowEdit& edit, const std::function<Row()>& make)
{
    const auto each = [&rows](const UUID& id, const auto& change) {
        for (Row& row : rows) {
            if (row.id == id)
                change(row);
        }
    };
    std::visit(
        [&](const auto& change) {
            using Change = std::decay_t<decltype(change)>;
            if constexpr (std::is_same_v<Change, SetRowEnabled>)
                each(change.id, [&](Row& row) { row.enabled = change.enabled; });
            else if constexpr (std::is_same_v<Change, SetRowName>)
                each(change.id, [&](Row& row) { row.name = change.name; });
            else if constexpr (std::is_same_v<Change, SetRowValue>)
                each(change.id, [&](Row& row) { row.value = change.value; });
            else if constexpr (std::is_same_v<Change, RemoveRow>)
                std::erase_if(rows, [&](const Row& row) { return row.id == change.id; });
            else if (make)
                rows.push_back(make());
        },
        edit);
    return rows;
}

} // namespace vellumbry::app
