#pragma once

#include "base/UUID.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vellumbry::app {

// The selected sidebar item: "request:" + id, "folder:" + id, "collection", or "problem:" + one
// of the collection's problem lines (a file that did not read).
struct Selection {
    UUID workspace;
    std::string item;

    static constexpr std::string_view requestPrefix = "request:";
    static constexpr std::string_view folderPrefix = "folder:";
    static constexpr std::string_view collectionItem = "collection";
    static constexpr std::string_view problemPrefix = "problem:";

    // The request's or folder's id, or the problem line, when the item names one.
    std::optional<std::string> requestID() const;
    std::optional<std::string> folderID() const;
    std::optional<std::string> problem() const;

    friend bool operator==(const Selection&, const Selection&) = default;
    std::size_t hash() const;
};

enum class SidebarMode { collections, history };
std::string_view rawValue(SidebarMode mode);
std::optional<SidebarMode> sidebarMode(std::string_view raw);

// The modal sheet of the main window. Its id tells a new sheet from the one already shown.
struct Sheet {
    struct Environments { UUID workspace; };
    struct Defaults { UUID workspace; std::optional<std::string> folderID; };
    struct Rename { Selection selection; };
    struct Burst { UUID workspace; std::string requestID; };
    struct Paginate { UUID workspace; std::string requestID; };
    struct MCPBExport { std::filesystem::path folder; };
    struct Curl { };
    struct Guide { };
    struct ScriptAPI { };
    struct Acknowledgements { };
    struct MCPGuide { };
    using Value = std::variant<Environments, Defaults, Rename, Burst, Paginate, MCPBExport, Curl, Guide, ScriptAPI,
        Acknowledgements, MCPGuide>;

    Value value;

    std::string id() const;
    friend bool operator==(const Sheet& a, const Sheet& b) { return a.id() == b.id(); }
};

}  // namespace vellumbry::app

template <> struct std::hash<vellumbry::app::Selection> {
    std::size_t operator()(const vellumbry::app::Selection& value) const { return value.hash(); }
};
