// Reading and writing a collection-sized YAML file: our Tree reader and writer beside libyaml
// alone (its event parser with no tree, its emitter fed the same tree), with the ratio.
#include "model/Tree.h"

#include <benchmark/benchmark.h>
#include <yaml.h>

#include <chrono>
#include <stdexcept>
#include <string>

namespace {

using vellumbry::Tree;

Tree header(const std::string& name, const std::string& value)
{
    return Tree::object({ { "name", Tree::string(name) }, { "value", Tree::string(value) } });
}

// The index varies the content from item to item: item 0 gets POST and a disabled page parameter,
// item 1 gets GET and an enabled one, and every third item is a POST.
Tree requestItem(int index)
{
    const std::string id = std::to_string(index);
    Tree::Array headers = { header("Accept", "application/json"), header("Authorization", "Bearer {{token}}"),
        header("X-Request-Id", "req-" + id) };
    Tree::Array params = { Tree::object({ { "name", Tree::string("page") }, { "value", Tree::string(id) },
        { "type", Tree::string("query") }, { "disabled", Tree::boolean(index % 2 == 0) } }) };
    // As it starts with a brace and spans several lines, this text cannot be written as a plain
    // YAML scalar, so both writers have to quote it or use a block style and both readers have to
    // undo that.
    const std::string body = "{\n  \"id\": " + id + ",\n  \"name\": \"User " + id
        + "\",\n  \"tags\": [\"a\", \"b\"],\n  \"active\": true\n}";
    return Tree::object({
        { "info",
            Tree::object({ { "name", Tree::string("Get user " + id) }, { "type", Tree::string("http") },
                { "seq", Tree(static_cast<std::int64_t>(index)) } }) },
        { "http",
            Tree::object({ { "method", Tree::string(index % 3 ? "GET" : "POST") },
                { "url", Tree::string("{{baseUrl}}/users/" + id + "?expand=true") },
                { "headers", Tree::array(std::move(headers)) }, { "params", Tree::array(std::move(params)) },
                { "body", Tree::object({ { "type", Tree::string("json") }, { "data", Tree::string(body) } }) },
                { "auth", Tree::object({ { "type", Tree::string("inherit") } }) } }) },
        { "settings",
            Tree::object({ { "timeout", Tree::number("0") }, { "followRedirects", Tree::boolean(true) },
                { "encodeUrl", Tree::boolean(true) } }) },
        { "docs", Tree::string("Fetches user " + id + ".\nReturns 404 when: the user is gone.\n") },
    });
}

// About 2 MB of a single-file collection.
const Tree& collection()
{
    // Built once, on the first call, and then shared by both benchmarks. They fetch it before
    // their timed loops, so building the 2,600 items is never part of a measurement.
    static const Tree tree = [] {
        Tree::Array items;
        for (int index = 0; index < 2600; ++index)
            items.push_back(requestItem(index));
        return Tree::object({ { "opencollection", Tree::string("1.0.0") },
            { "info", Tree::object({ { "name", Tree::string("Benchmark") } }) },
            { "items", Tree::array(std::move(items)) } });
    }();
    return tree;
}

const std::string& collectionText()
{
    // The input of both readers is what our own writer makes of the tree, and its length is the
    // byte count both benchmarks report speeds against.
    static const std::string text = collection().yamlText();
    return text;
}

// libyaml's parser alone: every event, no tree.
std::size_t libyamlEvents(const std::string& text)
{
    yaml_parser_t parser;
    yaml_parser_initialize(&parser);
    // libyaml keeps the pointer and does not copy the input, so the text must stay alive and
    // unchanged until the parser is deleted.
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    std::size_t events = 0;
    yaml_event_t event;
    bool done = false;
    while (!done) {
        // Stopping on an error matters for the figures: a parse that gave up halfway would
        // otherwise count as a very fast one.
        if (!yaml_parser_parse(&parser, &event))
            throw std::runtime_error("libyaml failed on the benchmark text");
        // The type has to be read before the event is deleted, because deleting clears the whole
        // event.
        done = event.type == YAML_STREAM_END_EVENT;
        yaml_event_delete(&event);
        ++events;
    }
    yaml_parser_delete(&parser);
    return events;
}

// The emitter's write callback, called whenever its buffer is flushed, so one document can arrive
// in several pieces and each is appended. The data pointer is the string registered in
// libyamlEmit; returning 1 reports success, 0 would make the emitter fail.
int appendToString(void* data, unsigned char* buffer, size_t size)
{
    static_cast<std::string*>(data)->append(reinterpret_cast<const char*>(buffer), size);
    return 1;
}

// The cast only satisfies libyaml's pointer type. The scalar initialiser reads and copies the
// bytes, so nothing is written through it.
yaml_char_t* chars(const std::string& text)
{
    return reinterpret_cast<yaml_char_t*>(const_cast<char*>(text.c_str()));
}

// The emitter takes over the event's contents, even when it fails. Callers therefore never delete
// an event and can fill the same variable again right after this returns.
void emit(yaml_emitter_t& emitter, yaml_event_t& event)
{
    if (!yaml_emitter_emit(&emitter, &event))
        throw std::runtime_error("libyaml's emitter failed on the benchmark tree");
}

void emitScalar(yaml_emitter_t& emitter, const std::string& text, bool plain)
{
    yaml_event_t event;
    // The two flags say in which styles the missing tag may be left out. With plain set, a boolean
    // goes out as a bare true; without it the emitter must quote, so the string "true" becomes
    // 'true' and still reads back as a string.
    yaml_scalar_event_initialize(&event, nullptr, nullptr, chars(text), static_cast<int>(text.size()), plain ? 1 : 0,
        plain ? 0 : 1, YAML_ANY_SCALAR_STYLE);
    emit(emitter, event);
}

// Walks the tree depth first, and each start event is closed by its end event after the children.
// Whatever is neither an array, an object nor a string falls through to a plain scalar at the end.
void emitTree(yaml_emitter_t& emitter, const Tree& tree)
{
    yaml_event_t event;
    if (const Tree::Array* elements = tree.arrayValue()) {
        yaml_sequence_start_event_initialize(&event, nullptr, nullptr, 1, YAML_BLOCK_SEQUENCE_STYLE);
        emit(emitter, event);
        for (const Tree& element : *elements)
            emitTree(emitter, element);
        yaml_sequence_end_event_initialize(&event);
        emit(emitter, event);
        return;
    }
    if (const Tree::Object* pairs = tree.pairs()) {
        yaml_mapping_start_event_initialize(&event, nullptr, nullptr, 1, YAML_BLOCK_MAPPING_STYLE);
        emit(emitter, event);
        for (const Tree::Pair& pair : *pairs) {
            // In a mapping the emitter takes scalars by position, key then value in turn, so the
            // key must go out before its value. Keys are strings and are sent as such.
            emitScalar(emitter, pair.key, false);
            emitTree(emitter, pair.value);
        }
        yaml_mapping_end_event_initialize(&event);
        emit(emitter, event);
        return;
    }
    if (const std::string* text = tree.stringValue()) {
        emitScalar(emitter, *text, false);
        return;
    }
    emitScalar(emitter, tree.scalarText().value_or("null"), true);
}

// libyaml's emitter fed the same tree: the peer of our writer.
std::string libyamlEmit(const Tree& tree)
{
    std::string out;
    yaml_emitter_t emitter;
    yaml_emitter_initialize(&emitter);
    yaml_emitter_set_output(&emitter, appendToString, &out);
    yaml_emitter_set_unicode(&emitter, 1);
    yaml_event_t event;
    // The emitter accepts only this nesting: stream start, document start, one root node, document
    // end, stream end. Any other order makes emit throw.
    yaml_stream_start_event_initialize(&event, YAML_UTF8_ENCODING);
    emit(emitter, event);
    // The final 1 marks the document start as implicit, so no "---" line is written; the same flag
    // on the document end leaves out "...".
    yaml_document_start_event_initialize(&event, nullptr, nullptr, nullptr, 1);
    emit(emitter, event);
    emitTree(emitter, tree);
    yaml_document_end_event_initialize(&event, 1);
    emit(emitter, event);
    // Ending the stream flushes what is still buffered, so the string is complete before it is
    // returned.
    yaml_stream_end_event_initialize(&event);
    emit(emitter, event);
    yaml_emitter_delete(&emitter);
    return out;
}

template <typename Work> double seconds(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs ours and the peer once per iteration; reports both speeds and ours/peer time.
template <typename Ours, typename Peer>
void sideBySide(benchmark::State& state, std::size_t bytes, Ours ours, Peer peer)
{
    double oursSeconds = 0;
    double peerSeconds = 0;
    for (auto _ : state) {
        // Taking turns within one iteration spreads a slow spell of the machine over both sides.
        // The library's own time column covers the two together, so the counters below carry the
        // separate results.
        oursSeconds += seconds(ours);
        peerSeconds += seconds(peer);
    }
    // Total over all iterations: 2,000,000 bytes read 10 times are 20 MB, and 0.5 seconds spent on
    // them gives 40 MB/s.
    const double megabytes = static_cast<double>(bytes) * static_cast<double>(state.iterations()) / 1e6;
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["ours_MB/s"] = megabytes / oursSeconds;
    state.counters["libyaml_MB/s"] = megabytes / peerSeconds;
    // Below 1 means ours took less time than libyaml.
    state.counters["ours/libyaml_time"] = oursSeconds / peerSeconds;
}

void YAMLRead(benchmark::State& state)
{
    const std::string& text = collectionText();
    // Each result is a temporary that dies inside the timed call, so our side also pays for
    // tearing down what it built.
    sideBySide(
        state, text.size(), [&] { benchmark::DoNotOptimize(Tree::parseYAML(text)); },
        [&] { benchmark::DoNotOptimize(libyamlEvents(text)); });
}

void YAMLWrite(benchmark::State& state)
{
    const Tree& tree = collection();
    // Both writers are rated against the length of our text, even if libyaml's output differs in
    // length, so the two speeds compare time for the same tree.
    const std::size_t bytes = collectionText().size();
    sideBySide(
        state, bytes, [&] { benchmark::DoNotOptimize(tree.yamlText()); },
        [&] { benchmark::DoNotOptimize(libyamlEmit(tree)); });
}

}  // namespace

BENCHMARK(YAMLRead)->Unit(benchmark::kMillisecond);
BENCHMARK(YAMLWrite)->Unit(benchmark::kMillisecond);
