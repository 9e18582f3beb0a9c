/*
 * Tests that a changed YAML tree is written back into its original text by an edit confined to the
 * change, and that the result parses to the tree asked for. Two sample texts feed both a broad run
 * over generated changes and a table of exact expected edits. These two tests change a copy of
 * document.tree() and hand it to editedText, which gives an empty optional when it finds no edit,
 * or to textFor, which then prints the whole tree instead.
 */
#include "model/YAMLDocument.h"

#include "base/AtomicFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vellumbry {
namespace {

namespace fs = std::filesystem;

Tree yaml(std::string_view text)
{
    return Tree::parseYAML(text);
}

// A hand-written request file: comments of both kinds, three quoting styles, one-line and
// multi-line blocks, a scalar where the writer would put a list.
const std::string handWritten = R"(# Fetches one user. Written by hand.
info:
  name: 'Get user'
  type: http
  tags: smoke

http:
  method: GET
  url: "{{baseUrl}}/users/1"   # the base URL comes from the environment
  headers:
    # who we are
    - name: X-Client
      value: 'vellumbry'
    - name: Accept
      value: application/json
  params:
    - name: verbose
      value: 'true'
    # the page size
    - name: limit
      value: 50
  auth: inherit

runtime:
  scripts:
    - type: before-request
      code: |-
        bru.setVar("n", 1);
    - type: tests
      code: |
        test("ok", function () {
          expect(res.status).to.equal(200);
        });
)";

// Four-space indentation, dashes in line with their key, CRLF line breaks, flow collections and
// text beyond ASCII before the edits.
const std::string otherHands = "name: Zürich — prod\r\n"
                               "variables:\r\n"
                               "-   name: host\r\n"
                               "    value: zürich.example\r\n"
                               "-   name: ports\r\n"
                               "    value: [80, 443]\r\n"
                               "extra:\r\n"
                               "    nested:\r\n"
                               "        deep: {a: 1, b: [x, y]}\r\n"
                               "    empty:\r\n"
                               "    note: >-\r\n"
                               "        folded\r\n"
                               "        text\r\n";

// The paths of every node, root first: each step is a key or an element index.
using Path = std::vector<std::variant<std::string, std::size_t>>;

// Walks the tree in pre-order with one scratch path: a step is pushed before descending and popped
// after, so path is back to the caller's value on return, while paths gets copies. For {a: [1]} it
// collects the empty path, then a, then a and 0.
void collectPaths(const Tree& tree, Path& path, std::vector<Path>& paths)
{
    paths.push_back(path);
    if (const Tree::Object* pairs = tree.pairs()) {
        for (const Tree::Pair& pair : *pairs) {
            path.emplace_back(pair.key);
            collectPaths(pair.value, path, paths);
            path.pop_back();
        }
    } else if (const Tree::Array* elements = tree.arrayValue()) {
        for (std::size_t index = 0; index < elements->size(); ++index) {
            path.emplace_back(index);
            collectPaths((*elements)[index], path, paths);
            path.pop_back();
        }
    }
}

// Follows the steps from the root; an empty path gives the tree itself. Steps are not checked, so
// the path must come from a tree of the same shape. The pointer refers into the tree and must not
// be kept across a change to a collection on the way.
Tree* at(Tree& tree, const Path& path)
{
    Tree* node = &tree;
    for (const auto& step : path) {
        if (const std::string* key = std::get_if<std::string>(&step))
            node = (*node)[*key];
        else
            node = &(*node->arrayValue())[std::get<std::size_t>(step)];
    }
    return node;
}

// Every tree one small change of `root` gives: a scalar changed in four ways, a member or an
// element removed, one added.
std::vector<Tree> oneChangeEach(const Tree& root)
{
    std::vector<Path> paths;
    Path path;
    collectPaths(root, path, paths);
    std::vector<Tree> variants;
    // Copies root afresh for each call, so changes do not add up, and runs the edit before
    // returning; the lambdas that capture a loop's index by reference rely on that.
    const auto change = [&](const Path& where, const std::function<void(Tree&)>& edit) {
        Tree copy = root;
        edit(*at(copy, where));
        variants.push_back(std::move(copy));
    };
    for (const Path& where : paths) {
        // The cast only lets the non-const at() take root; nothing is written through it, and the
        // node is copied for reading.
        Tree original = *at(const_cast<Tree&>(root), where);
        if (Tree::Object* pairs = original.pairs()) {
            // A mapping with a single pair gets no removal, so none is emptied here. Three pairs
            // give three removals and the two additions below, five trees in all.
            for (std::size_t index = 0; pairs->size() > 1 && index < pairs->size(); ++index)
                change(where, [&](Tree& node) { node.pairs()->erase(node.pairs()->begin() + index); });
            change(where, [](Tree& node) { node.setValue(Tree::string("added"), "added"); });
            change(where, [](Tree& node) { node.setValue(yaml("{x: [1, 2], y: two\nlines}"), "nested"); });
        } else if (Tree::Array* elements = original.arrayValue()) {
            for (std::size_t index = 0; elements->size() > 1 && index < elements->size(); ++index)
                change(where, [&](Tree& node) { node.arrayValue()->erase(node.arrayValue()->begin() + index); });
            // Repeats the last element, so two equal neighbours have to be told apart; back()
            // needs a non-empty sequence.
            if (!elements->empty())
                change(where, [](Tree& node) { node.arrayValue()->push_back(node.arrayValue()->back()); });
            // Inserting at the front shifts the index of the elements behind it, so matching by
            // position alone would see them as changed.
            change(where, [](Tree& node) {
                node.arrayValue()->insert(node.arrayValue()->begin(), Tree::string("first"));
            });
        } else {
            const std::string text = original.scalarText().value_or("");
            change(where, [&](Tree& node) { node = Tree::string(text + " 2"); });
            change(where, [&](Tree& node) { node = Tree::string("two\nlines " + text); });
            // Written plain, the colon and space would not read back as this text, so it has to be
            // quoted.
            change(where, [](Tree& node) { node = Tree::string("needs: quotes"); });
            change(where, [](Tree& node) { node = Tree(std::int64_t { 7 }); });
            change(where, [](Tree& node) { node = yaml("[a, b]"); });
        }
    }
    return variants;
}

TEST(YAMLDocument, EveryOneChangeIsEditedInPlaceAndReadsBack)
{
    std::vector<std::pair<std::string, std::string>> texts { { "hand-written", handWritten },
        { "other hands", otherHands } };
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(VELLUMBRY_FIXTURES) / "collections")) {
        if (entry.path().extension() == ".yml")
            texts.emplace_back(entry.path().filename().string(), readTextFile(entry.path()).value());
    }
    for (const auto& [name, text] : texts) {
        const YAMLDocument document(text);
        for (const Tree& fresh : oneChangeEach(document.tree())) {
            const std::optional<std::string> edited = document.editedText(fresh);
            // editedText is checked by itself because textFor would hide a refused edit behind a
            // whole printout that also reads back.
            EXPECT_TRUE(edited) << name << "\n" << fresh.yamlText();
            EXPECT_EQ(yaml(document.textFor(fresh)), fresh) << name;
        }
    }
}

// The text with each of these pieces replaced; every piece must stand in it exactly once.
std::string replaced(std::string text, const std::vector<std::pair<std::string, std::string>>& pieces)
{
    for (const auto& [from, to] : pieces) {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        // Searching from at + 1 also finds an overlapping second match. When nothing was found, at
        // + 1 wraps to 0 and the search fails again, so only the check above reports.
        EXPECT_EQ(text.find(from, at + 1), std::string::npos) << from;
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
    }
    return text;
}

struct EditCase {
    std::string name;
    // A reference, so it has to name a text that outlives the table; the cases use the two sample
    // texts at namespace scope.
    const std::string& before;
    std::function<void(Tree&)> change;
    std::vector<std::pair<std::string, std::string>> pieces;  // what changes in the text
};

// A key or an element's index on the way to a node.
struct Step {
    // Both constructors convert implicitly, so a braced path can mix keys and numbers. A literal 0
    // selects the int one, an exact match, over the conversion to a null pointer.
    Step(const char* key) : key(key) { }
    Step(int index) : index(static_cast<std::size_t>(index)) { }
    // Empty means the step is an index, so an empty key cannot be addressed this way.
    std::string_view key;
    std::size_t index = 0;
};

// Like at(), but for hand-written paths: the reference it returns can be assigned to replace the
// node. Steps are followed unchecked, so they have to exist in the tree; http, headers, 0, value
// leads to vellumbry in the hand-written text.
Tree& path(Tree& tree, std::initializer_list<Step> steps)
{
    Tree* node = &tree;
    for (const Step& step : steps)
        node = step.key.empty() ? &(*node->arrayValue())[step.index] : (*node)[step.key];
    return *node;
}

TEST(YAMLDocument, AChangeEditsOnlyItsOwnLines)
{
    const EditCase cases[] = {
        { "a URL with a comment after it",
            handWritten,
            [](Tree& tree) { path(tree, { "http", "url" }) = Tree::string("{{baseUrl}}/users/2"); },
            { { "/users/1\"   #", "/users/2\"   #" } } },
        { "single quotes stay single quotes",
            handWritten,
            [](Tree& tree) { path(tree, { "http", "headers", 0, "value" }) = Tree::string("it's us"); },
            { { "'vellumbry'", "'it''s us'" } } },
        { "a plain value that now needs quotes",
            handWritten,
            [](Tree& tree) { path(tree, { "http", "headers", 1, "value" }) = Tree::string("*/*"); },
            { { "value: application/json", "value: \"*/*\"" } } },
        { "a one-line block stays a block",
            handWritten,
            [](Tree& tree) { path(tree, { "runtime", "scripts", 0, "code" }) = Tree::string("bru.setVar(\"n\", 2);"); },
            { { "(\"n\", 1)", "(\"n\", 2)" } } },
        { "one line of a block",
            handWritten,
            [](Tree& tree) {
                // The | block keeps one final line break, so the new text ends in one; the |-
                // block in the case above strips it, and its text has none.
                path(tree, { "runtime", "scripts", 1, "code" })
                    = Tree::string("test(\"ok\", function () {\n  expect(res.status).to.equal(201);\n});\n");
            },
            { { "equal(200)", "equal(201)" } } },
        { "a header added after the last one",
            handWritten,
            [](Tree& tree) {
                // The element is given in flow style, but the text takes the block style of its
                // neighbours. The string 1 comes out quoted, since plain it would read as a
                // number.
                path(tree, { "http", "headers" }).arrayValue()->push_back(yaml("{name: X-Trace, value: '1'}"));
            },
            { { "      value: application/json\n",
                "      value: application/json\n    - name: X-Trace\n      value: \"1\"\n" } } },
        { "a param removed with the comment above it",
            handWritten,
            [](Tree& tree) { path(tree, { "http", "params" }).arrayValue()->pop_back(); },
            { { "    # the page size\n    - name: limit\n      value: 50\n", "" } } },
        { "a section added at the end, after an empty line",
            handWritten,
            [](Tree& tree) { tree.setValue(yaml("{timeout: 5000}"), "settings"); },
            { { "        });\n", "        });\n\nsettings:\n  timeout: 5000\n" } } },
        { "a key added after its predecessor",
            handWritten,
            [](Tree& tree) {
                Tree& info = path(tree, { "info" });
                // Index 2 places seq between type and tags, so the new line has to follow type
                // rather than go to the end of the mapping.
                info.pairs()->insert(info.pairs()->begin() + 2, Tree::Pair { "seq", Tree(std::int64_t { 3 }) });
            },
            { { "  type: http\n", "  type: http\n  seq: 3\n" } } },
        { "a value that became a list",
            handWritten,
            [](Tree& tree) { path(tree, { "info", "tags" }) = yaml("[smoke, slow]"); },
            { { "  tags: smoke\n", "  tags:\n    - smoke\n    - slow\n" } } },
        { "a member of a flow collection",
            otherHands,
            [](Tree& tree) { path(tree, { "extra", "nested", "deep", "b", 1 }) = Tree::string("z"); },
            { { "[x, y]", "[x, z]" } } },
        { "a flow collection that grew",
            otherHands,
            [](Tree& tree) { path(tree, { "variables", 1, "value" }).arrayValue()->push_back(Tree::string("8080")); },
            { { "[80, 443]", "[80, 443, \"8080\"]" } } },
        { "an empty value filled in",
            otherHands,
            [](Tree& tree) { path(tree, { "extra", "empty" }) = Tree::string("now"); },
            { { "empty:\r\n", "empty: now\r\n" } } },
        { "an element added in the file's indentation and line breaks",
            otherHands,
            [](Tree& tree) {
                // The new value begins with a brace, which would open a flow mapping if left
                // plain, so it needs quotes. The dash is followed by three spaces and the lines
                // end in CRLF, as in the neighbours.
                path(tree, { "variables" }).arrayValue()->push_back(yaml("{name: token, value: '{{t}}'}"));
            },
            { { "    value: [80, 443]\r\n",
                "    value: [80, 443]\r\n-   name: token\r\n    value: \"{{t}}\"\r\n" } } },
        { "a mapping added in the file's indentation",
            otherHands,
            [](Tree& tree) { path(tree, { "extra" }).setValue(yaml("{a: {b: 1}}"), "more"); },
            { { "        text\r\n", "        text\r\n    more:\r\n        a:\r\n            b: 1\r\n" } } },
        { "text after letters beyond ASCII",
            otherHands,
            [](Tree& tree) { path(tree, { "variables", 0, "value" }) = Tree::string("genève.example"); },
            { { "zürich.example", "genève.example" } } },
    };
    for (const EditCase& example : cases) {
        const YAMLDocument document(example.before);
        Tree fresh = document.tree();
        example.change(fresh);
        EXPECT_EQ(document.editedText(fresh), replaced(example.before, example.pieces)) << example.name;
    }
}

TEST(YAMLDocument, EditsWhoseSurroundingsReadOtherwiseAreReadBack)
{
    // In the anchored case, turning v into w under a would change b as well, since *x repeats that
    // mapping. The U+0085 literal is split in two because \x85b would read as one longer hex
    // escape.
    const struct {
        std::string name;
        std::string before;
        std::string after;  // the tree asked for
    } cases[] = {
        { "a value with no \":\" to follow", "? \n", "{'': changed}" },
        { "a plain value whose blank line holds a tab", "b: s\n \t\n", "{b: 'needs: quotes'}" },
        { "a value inside an anchored mapping", "a: &x\n  k: v\nb: *x\n", "{a: {k: w}, b: {k: v}}" },
        { "a value after a line break of the U+0085 kind", "a: 1\xC2\x85" "b: 2\n", "{a: 1, b: 3}" },
    };
    for (const auto& example : cases) {
        const YAMLDocument document(example.before);
        const Tree fresh = yaml(example.after);
        // Only the tree read back is checked, so either an edit or a whole printout may satisfy
        // this.
        EXPECT_EQ(yaml(document.textFor(fresh)), fresh) << example.name;
    }
}

TEST(YAMLDocument, AWholeTextIsPrintedOnlyWhereNoEditReadsBack)
{
    // In the alias case, b would follow a to 2 if the 1 after &x were replaced. A text with only a
    // comment has no node to edit.
    const struct {
        std::string name;
        std::string before;
        std::string after;  // the tree asked for
    } cases[] = {
        { "top-level keys in another order", "a: 1\nb: 2\n", "b: 2\na: 1\n" },
        { "an anchored value that an alias still names", "a: &x 1\nb: *x\n", "a: 2\nb: 1\n" },
        { "a document that held nothing", "# nothing yet\n", "a: 1\n" },
    };
    for (const auto& example : cases) {
        const YAMLDocument document(example.before);
        const Tree fresh = yaml(example.after);
        EXPECT_EQ(document.editedText(fresh), std::nullopt) << example.name;
        EXPECT_EQ(document.textFor(fresh), fresh.yamlText()) << example.name;
    }
    // An unchanged tree gives the text back as it was, whatever it holds.
    const YAMLDocument unchanged(otherHands);
    EXPECT_EQ(unchanged.textFor(yaml(otherHands)), otherHands);
}

}  // namespace
}  // namespace vellumbry
