#pragma once

#include "model/Auth.h"
#include "model/RequestRows.h"
#include "model/Scripts.h"
#include "model/Tree.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The mapping between OpenCollection YAML files (as `Tree` values) and the collection model.
// Readers never fail: a missing or ill-shaped value gives its default. An optional input tree is
// a pointer (nullptr: absent); an absent result leaves the key that would hold it out of the file.
namespace vellumbry::OpenCollection {

// The keys a writer owns in one mapping: a managed key it leaves out is removed from the file,
// any other key keeps the user's value.
class KeySet {
public:
    KeySet(std::initializer_list<std::string_view> keys);
    KeySet(std::vector<std::string> keys) : keys_(std::move(keys)) { }
    bool contains(std::string_view key) const;
    KeySet with(std::initializer_list<std::string_view> keys) const;

private:
    std::vector<std::string> keys_;
};

// Merges a freshly built mapping into the mapping read from the file: the source's pairs keep
// their places (managed keys the new mapping lacks are dropped), new keys go right after their
// predecessor in the new mapping. Values are replaced whole. Without a mapping on both sides the
// result is the new value.
Tree merge(const Tree& fresh, const Tree* source, const KeySet& managed);

// Reading conventions.
const Tree* member(const Tree* tree, std::string_view key);  // the first member with this key
std::string scalarText(const Tree* tree);                    // the empty text when there is none
std::optional<std::string> optionalScalarText(const Tree* tree);
std::optional<bool> flag(const Tree* tree);
bool isEnabled(const Tree* row);  // unless its "disabled" flag is true
// A number or numeric string read as a finite double; a number's "_" separators are ignored.
std::optional<double> finiteNumber(const Tree* tree);
const Tree::Array* sequence(const Tree* tree);
// Scalar texts of the scalar elements of a sequence.
std::vector<std::string> scalarTexts(const Tree* tree);

// The source's member while it still reads as the value, so the user's own form of it (quoting,
// a number written as text, extra keys in its rows) is kept; otherwise the freshly written one.
template <typename Value, typename Read>
std::optional<Tree> keptOr(const Tree* sourceMember, const Value& value, Read read, std::optional<Tree> fresh)
{
    if (sourceMember && read(sourceMember) == value)
        return *sourceMember;
    return fresh;
}

// The mapping a file holds under `key` of `parent`, for writing the managed members below it:
// nullptr for a value written new (no file), an empty mapping where the file lacks the key.
const Tree* fileMapping(const Tree* parent, std::string_view key);

// One managed member of a mapping read from a file (`parent`; nullptr for a value written new):
// the file's member while it still reads as the value, so the user's own form of it, or one the
// model cannot hold, stays; nothing while the file lacks the member and a missing member reads as
// the value, so an unrelated edit adds no key; else the freshly written one.
template <typename Value, typename Read>
std::optional<Tree> managedMember(
    const Tree* parent, std::string_view key, const Value& value, Read read, std::optional<Tree> fresh)
{
    const Tree* current = member(parent, key);
    if (current && read(current) == value)
        return *current;
    if (parent && !current && read(nullptr) == value)
        return std::nullopt;
    return fresh;
}

// A nested mapping built for a managed key, merged into what the file holds under that key. When
// nothing is left to write there, the key goes, unless the file holds an empty mapping or a value
// that is no mapping there: the model takes nothing from it, so it stays as written.
std::optional<Tree> mergedMember(const Tree& fresh, const Tree* parent, std::string_view key, const KeySet& managed);

// Writing helpers.
using Pairs = std::vector<std::pair<std::string, std::optional<Tree>>>;
Tree compacting(Pairs pairs);
std::optional<Tree> nonEmpty(Tree mapping);  // absent unless a mapping with at least one member
Tree stringSequence(const std::vector<std::string>& texts);
Tree numberTree(double value);

std::vector<KeyValue> readKeyValues(const Tree* tree);
std::optional<Tree> writeKeyValues(const std::vector<KeyValue>& rows);
Tree writeKeyValue(const KeyValue& row);
std::optional<std::string> descriptionText(const Tree* tree);
std::string docsText(const Tree* tree);

std::vector<Variable> readVariables(const Tree* tree);
Variable readVariable(const Tree* tree);
std::optional<std::string> valueText(const Tree* tree);
std::optional<Tree> writeVariables(const std::vector<Variable>& variables);
Tree writeVariable(const Variable& variable);

Auth readAuth(const Tree* tree);
std::optional<Tree> writeAuth(const Auth& auth);
// The source's auth member when it still reads as this auth, so its own layout is kept.
std::optional<Tree> keptAuth(const Auth& auth, const Tree* sourceAuth);

Scripts readScripts(const Tree* tree);
std::optional<Tree> writeScripts(const Scripts& scripts);

}  // namespace vellumbry::OpenCollection
