#pragma once

#include "base/UUID.h"
#include "model/RawValue.h"
#include "model/Tree.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace vellumbry {

// A saved message of a WebSocket request. Like the other rows, its `id` is left out of
// equality and hashing.
struct WSMessage {
    enum class Kind { text, json, xml, binary };

    UUID id = UUID::random();
    std::string title;
    Kind kind = Kind::text;
    std::string data;
    bool selected = false;

    WSMessage() = default;
    WSMessage(std::string title, Kind kind, std::string data, bool selected = false);

    Tree toJSON() const;
    static WSMessage fromJSON(const Tree& json);  // throws DecodeError

    friend bool operator==(const WSMessage& a, const WSMessage& b);
    std::size_t hash() const;  // data
};

std::string_view rawValue(WSMessage::Kind kind);  // "text", "json", "xml", "binary"
template <> struct EnumCases<WSMessage::Kind> {
    static constexpr std::array all { WSMessage::Kind::text, WSMessage::Kind::json, WSMessage::Kind::xml,
        WSMessage::Kind::binary };
};

}  // namespace vellumbry

template <> struct std::hash<vellumbry::WSMessage> {
    std::size_t operator()(const vellumbry::WSMessage& row) const { return row.hash(); }
};
