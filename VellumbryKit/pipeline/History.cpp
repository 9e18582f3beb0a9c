/*
 * Holds a list of past requests and moves it to and from one JSON file. load reads the bytes and
 * gives them to fromFileText, which drops what it can't decode and reports that through a flag; if
 * anything was lost, the original is set aside before load returns, so a later save can replace
 * the file. matching is a copying layer over matchingPositions. The limit is applied by add alone,
 * so a file that holds more entries than its limit stays that long until the next add.
 */
#include "pipeline/History.h"

#include "base/AtomicFile.h"
#include "building/TextRules.h"
#include "model/DecodeError.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <string>

namespace vellumbry {

namespace {

namespace fs = std::filesystem;

constexpr fs::perms ownerOnly = fs::perms::owner_read | fs::perms::owner_write;

fs::path keptCopyName(const fs::path& file, int number)
{
    // "history.json" gives "history.unreadable.json", then "history.unreadable 2.json".
    std::string name = file.stem().string() + ".unreadable";
    if (number > 1)
        name += " " + std::to_string(number);
    return file.parent_path() / (name + file.extension().string());
}

// Keeps what the file holds under a free name beside it, unless an earlier load kept the same
// bytes already. When it can't be copied (or not even read) it is moved aside instead, so the
// next save never writes over it.
void keepCopy(const fs::path& file, const std::optional<std::string>& bytes)
{
    std::error_code ignored;
    for (int number = 1; number < 1000; ++number) {
        const fs::path copy = keptCopyName(file, number);
        // The link itself is examined and not its target, so a link that leads nowhere still
        // counts as a taken name.
        if (fs::exists(fs::symlink_status(copy, ignored))) {
            // Loading the same damaged file again finds its earlier copy here and adds no further
            // one.
            if (bytes && readFileBytes(copy) == bytes)
                return;
            continue;
        }
        if (bytes) {
            try {
                writeFileAtomically(copy, *bytes, ownerOnly);
                return;
            } catch (const FileError&) {
            }
        }
        // Reached when there are no bytes to write or the copy failed. An error is ignored, so
        // load still returns a history.
        fs::rename(file, copy, ignored);
        return;
    }
}

bool containsIgnoringCase(std::string_view text, const std::string& loweredNeedle)
{
    return text::lowercased(text).find(loweredNeedle) != std::string::npos;
}

} // namespace

History History::load(const fs::path& file)
{
    // Only a file is ever moved aside; anything else in its place is left for the save to report.
    std::error_code error;
    // The overload with an error code doesn't throw; a missing file just counts as not regular.
    if (!fs::is_regular_file(fs::status(file, error)))
        return History();
    const std::optional<std::string> bytes = readFileBytes(file);
    if (!bytes) {
        keepCopy(file, std::nullopt);
        return History();
    }
    bool complete = true;
    History history = fromFileText(*bytes, complete);
    if (!complete)
        keepCopy(file, bytes);
    return history;
}

void History::save(const fs::path& file) const
{
    // A bare file name has an empty parent path, which names no folder to create.
    if (file.has_parent_path())
        fs::create_directories(file.parent_path());
    writeFileAtomically(file, fileText(), ownerOnly);
}

std::string History::fileText() const
{
    Tree::Array list;
    list.reserve(entries.size());
    for (const HistoryEntry& entry : entries)
        list.push_back(entry.toJSON());
    return Tree::object({ { "entries", Tree::array(std::move(list)) }, { "limit", Tree(limit) } }).jsonString();
}

History History::fromFileText(std::string_view bytes, bool& complete)
{
    // Starts false so that both early returns report a loss; it turns true only once the list of
    // entries is found.
    complete = false;
    Tree json;
    try {
        json = Tree::parseJSONData(bytes);
    } catch (const ParseError&) {
        return History();
    }
    const Tree* entries = json["entries"];
    const Tree::Array* list = entries ? entries->arrayValue() : nullptr;
    if (list == nullptr)
        return History();
    complete = true;
    History history;
    const Tree* limit = json["limit"];
    // A limit that is missing or no integer leaves the default of 500 in place and marks the text
    // as incomplete.
    if (const std::optional<std::int64_t> value = limit ? limit->intValue() : std::nullopt)
        history.limit = *value;
    else
        complete = false;
    history.entries.reserve(list->size());
    for (const Tree& entry : *list) {
        try {
            history.entries.push_back(HistoryEntry::fromJSON(entry));
        } catch (const DecodeError&) {
            complete = false;
        }
    }
    return history;
}

void History::add(HistoryEntry entry)
{
    entries.insert(entries.begin(), std::move(entry));
    // A negative limit becomes 0 before the cast, which would otherwise make it huge and keep
    // everything. With limit 2, adding c to [b, a] gives [c, b, a], cut to [c, b].
    const auto kept = static_cast<std::size_t>(std::max<std::int64_t>(limit, 0));
    if (entries.size() > kept)
        entries.resize(kept);
}

void History::remove(const UUID& id)
{
    std::erase_if(entries, [&](const HistoryEntry& entry) { return entry.id == id; });
}

std::vector<HistoryEntry> History::matching(std::string_view search) const
{
    std::vector<HistoryEntry> found;
    for (const std::size_t position : matchingPositions(search))
        found.push_back(entries[position]);
    return found;
}

std::vector<std::size_t> History::matchingPositions(std::string_view search) const
{
    std::vector<std::size_t> found;
    const std::string_view trimmed = text::trimWhitespace(search);
    if (trimmed.empty()) {
        found.resize(entries.size());
        std::iota(found.begin(), found.end(), std::size_t { 0 });
        return found;
    }
    // containsIgnoringCase lowers only the text it searches, so the needle must be lowered
    // beforehand.
    const std::string needle = text::lowercased(trimmed);
    for (std::size_t position = 0; position < entries.size(); ++position) {
        const HistoryEntry& entry = entries[position];
        // The status must match in full: "404" finds it, "40" doesn't. An entry without a status
        // can match only by its texts.
        if (containsIgnoringCase(entry.request.name, needle) || containsIgnoringCase(entry.url, needle)
            || containsIgnoringCase(entry.method, needle) || (entry.status && std::to_string(*entry.status) == trimmed))
            found.push_back(position);
    }
    return found;
}

} // namespace vellumbry
