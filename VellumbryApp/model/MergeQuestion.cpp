/*
 * Words merge questions from lists of field conflicts. Each value passes through shown, which
 * turns it into one short line, and the two paragraph builders join those lines under a heading.
 * An empty result tells the caller there is no paragraph to add.
 */
#include "MergeQuestion.h"

#include "building/SecretScrubber.h"

namespace vellumbry::app::MergeQuestion {

namespace {

constexpr std::size_t longestValue = 60;

std::string shown(const std::optional<std::string>& value)
{
    if (!value)
        return "removed";
    if (value->empty())
        return "empty";
    const std::size_t lineEnd = value->find('\n');
    std::string text = value->substr(0, lineEnd);
    bool cut = lineEnd != std::string::npos;
    if (text.size() > longestValue) {
        // The limit counts bytes, so it may fall within a UTF-8 character: one at bytes 59 to 61
        // moves the end from 60 to 59 and is dropped whole.
        std::size_t end = longestValue;
        // Never inside a character.
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        text.resize(end);
        cut = true;
    }
    return cut ? text + "\u2026" : text;
}

} // namespace

FieldMerge::Hides hidesSecrets()
{
    return [](std::string_view name, std::string_view value) { return SecretScrubber::isSecretValue(name, value); };
}

std::string line(const FieldConflict& conflict)
{
    return conflict.field + ": yours " + shown(conflict.mine) + ", the file\u2019s " + shown(conflict.file);
}

std::string bothChanged(const std::vector<FieldConflict>& conflicts)
{
    if (conflicts.empty())
        return {};
    std::string text = "You both changed:";
    for (const FieldConflict& conflict : conflicts)
        text += "\n" + line(conflict);
    return text;
}

std::string secretsEdited(const std::vector<FieldConflict>& editedAlone, bool also)
{
    std::string lines;
    for (const FieldConflict& edit : editedAlone) {
        // A removed field has no value to search, so it's never listed here.
        if (edit.mine && edit.mine->find(FieldMerge::secretValue) != std::string::npos)
            lines += "\n" + edit.field + ": " + shown(edit.mine);
    }
    if (lines.empty())
        return {};
    return (also ? "Your edit also changed:" : "Your edit changed:") + lines;
}

} // namespace vellumbry::app::MergeQuestion
