// The sidebar over a large collection and a full history: filling the collection tree with every
// folder open, against reading that collection from disk; and one key typed into the history's
// search field, against the history's matching alone.
#include "shell/sidebar/CollectionTree.h"
#include "shell/sidebar/CollectionTreeModel.h"
#include "shell/sidebar/HistoryList.h"
#include "shell/sidebar/HistoryListModel.h"

#include "AppModel.h"
#include "app/AppFakes.h"
#include "storage/CollectionFiles.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
using namespace vellumbry;
using namespace vellumbry::app;
using namespace vellumbry::app::testing;

double seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// Runs the event loop for up to five seconds until the window system exposes the window. The
// handle is tested first because it is null until the native window exists, and the final test
// tells success from a timeout.
bool shownOnDisplay(QWidget& window)
{
    const QDeadlineTimer deadline(5000);
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return window.windowHandle() && window.windowHandle()->isExposed();
}

// The app model over fakes in a temporary folder of its own.
struct Harness {
    // Declared before the model so that it is destroyed after it: the model is gone before its
    // folder is deleted.
    QTemporaryDir home;
    std::unique_ptr<AppModel> model;

    std::filesystem::path path(const char* relative) const
    {
        return std::filesystem::path(home.path().toStdString()) / relative;
    }

    Harness()
    {
        // The trash, settings, data and documents paths all lie under the temporary home, so each
        // harness starts from an empty folder and leaves the user's own files alone.
        Platform platform { std::make_shared<ManualTimers>(), std::make_shared<FakeDialogs>(),
            std::make_shared<FakeDesktop>(), Trash(path("Trash"), [] { return std::chrono::system_clock::now(); }),
            [] { return std::chrono::system_clock::now(); } };
        model = std::make_unique<AppModel>(AppModel::Services { std::make_shared<Settings>(path("settings.json")),
            std::make_shared<MemorySecretStore>(), std::make_shared<MemoryCertificateVault>(), std::move(platform),
            path("data"), path("Documents") });
    }
};

// 2,000 requests in 40 folders of 50, each folder holding a folder of 10 of them.
std::filesystem::path writeLargeCollection(const std::filesystem::path& root)
{
    std::filesystem::create_directories(root);
    CollectionFiles::saveCollectionFile(APICollection("Large"), root);
    const char* methods[] = { "GET", "POST", "PUT", "DELETE", "PATCH" };
    // Counts across all groups, which keeps names unique: group 1 starts at "Request 50".
    int made = 0;
    for (int group = 0; group < 40; ++group) {
        const std::string outer = "Group " + std::to_string(group);
        const std::string inner = outer + "/Inner";
        // Creates the outer folder as well, since the inner path runs through it.
        std::filesystem::create_directories(root / inner);
        CollectionFiles::saveFolder(APIFolder(outer, outer), root);
        CollectionFiles::saveFolder(APIFolder(inner, "Inner"), root);
        for (int index = 0; index < 50; ++index, ++made) {
            // In group 0, requests 0 to 9 go to "Group 0/Inner" and 10 to 49 to "Group 0" itself.
            const std::string directory = index < 10 ? inner : outer;
            const std::string name = "Request " + std::to_string(made);
            APIRequest request(directory + "/" + name + ".yml", name, RequestKind::http, methods[made % 5],
                "https://127.0.0.1/items/" + std::to_string(made));
            // Numbering restarts at 1 in every group, so the inner folder holds 1 to 10 and the
            // outer one 11 to 50.
            request.seq = index + 1;
            CollectionFiles::saveRequest(request, root);
        }
    }
    return root;
}

// Gathers the ids of folders at every depth by calling itself on each folder's items; requests are
// skipped. For the collection written above that makes 80 ids, 40 outer and 40 inner.
std::set<std::string> everyFolder(const std::vector<CollectionItem>& items)
{
    std::set<std::string> folders;
    for (const CollectionItem& item : items) {
        if (const APIFolder* folder = item.folder()) {
            folders.insert(folder->id);
            folders.merge(everyFolder(folder->items));
        }
    }
    return folders;
}

void SidebarTree2000(benchmark::State& state)
{
    Harness harness;
    const auto root = writeLargeCollection(harness.path("Large"));
    harness.model->openFolder(root);
    // Besides guarding the front() below, this rejects a partly opened collection, which would
    // give a flattering time over fewer rows.
    if (harness.model->workspaces().empty()
        || harness.model->workspaces().front()->collection().allRequests().size() != 2000) {
        state.SkipWithError("the collection did not open with its 2,000 requests");
        return;
    }
    Workspace& workspace = *harness.model->workspaces().front();
    // Has to come before the trees are built, so that each one lays out all 80 folders' contents
    // and not just the top level.
    workspace.setExpanded(everyFolder(workspace.collection().items));
    harness.model->setSelection(std::nullopt);

    QWidget window;
    window.resize(300, 800);
    window.show();
    if (!shownOnDisplay(window)) {
        state.SkipWithError("no display: run under scripts/with-xvfb.sh");
        return;
    }

    double ours = 0;
    double floor = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        // A new tree each round, so that filling from nothing is what gets timed. The window is
        // its parent and deletes it if the loop breaks off early.
        auto* tree = new CollectionTree(*harness.model, &window);
        tree->resize(window.size());
        tree->show();
        // Asking where the last row lies lays every row out; the repaint draws the ones in view.
        const QModelIndex header = tree->rows().headerIndex(workspace.id());
        const QModelIndex last = tree->rows().index(tree->rows().rowCount(header) - 1, 0, header);
        const QRect lastRow = tree->visualRect(last);
        // Paints at once, inside the timed span; update() would only queue the painting for later.
        tree->viewport()->repaint();
        const auto filled = Clock::now();
        const APICollection loaded = CollectionFiles::load(root);
        const auto read = Clock::now();
        // An invalid rectangle means the last row was not laid out, so the time would not stand
        // for a filled tree.
        if (!lastRow.isValid() || loaded.allRequests().size() != 2000) {
            state.SkipWithError("the tree was not laid out, or the collection did not read back");
            break;
        }
        ours += seconds(filled - start);
        floor += seconds(read - filled);
        // Only the tree's share is reported as the iteration's time; reading the collection and
        // deleting the tree stay out of it.
        state.SetIterationTime(seconds(filled - start));
        delete tree;
    }
    // Nothing was summed if the first round failed, and the ratio below needs a divisor above
    // zero.
    if (ours <= 0 || floor <= 0)
        return;
    const double iterations = static_cast<double>(state.iterations());
    state.counters["tree_ms"] = ours / iterations * 1000;
    state.counters["load_ms"] = floor / iterations * 1000;
    // The tree's time as a share of reading the collection from disk.
    state.counters["tree/load"] = ours / floor;
}
BENCHMARK(SidebarTree2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void HistorySearch2000(benchmark::State& state)
{
    Harness harness;
    const auto root = harness.path("Small");
    std::filesystem::create_directories(root);
    CollectionFiles::saveCollectionFile(APICollection("Small"), root);
    harness.model->openFolder(root);
    Workspace& workspace = *harness.model->workspaces().front();
    // Raised before the entries are recorded, so that the limit leaves room for all 2,000; the
    // size check after the loop confirms that they were kept.
    harness.model->prefs().setHistoryLimit(2000);
    const char* methods[] = { "GET", "POST", "PUT", "DELETE", "PATCH" };
    for (int index = 0; index < 2000; ++index) {
        const std::string name = "Request " + std::to_string(index);
        const APIRequest request(name + ".yml", name, RequestKind::http, methods[index % 5],
            "https://127.0.0.1/items/" + std::to_string(index));
        // Status codes run from 200 to 499 and then start over: entry 299 gets 499, entry 300 gets
        // 200.
        harness.model->recordHistory(workspace, request, request.url, HTTPResponse(200 + index % 300), std::nullopt);
    }
    if (harness.model->history().entries.size() != 2000) {
        state.SkipWithError("the history keeps fewer than 2,000 entries");
        return;
    }

    HistoryList list(*harness.model);
    list.resize(300, 800);
    list.show();
    if (!shownOnDisplay(list)) {
        state.SkipWithError("no display: run under scripts/with-xvfb.sh");
        return;
    }
    QLineEdit* field = list.searchField();
    field->setFocus();

    // Each key narrows or widens the search in turn: "1", "12", "1", "", …
    const QString keys = QStringLiteral("12");
    double ours = 0;
    double floor = 0;
    double longest = 0;
    int step = 0;
    for (auto _ : state) {
        // Steps go in fours: type "1", type "2", then two backspaces, after which the field is
        // empty again. The 200 iterations make 50 such rounds.
        const bool typing = step % 4 < 2;
        const QChar key = keys[step % 2];
        ++step;
        QKeyEvent press(QEvent::KeyPress, typing ? (key == '1' ? Qt::Key_1 : Qt::Key_2) : Qt::Key_Backspace,
            Qt::NoModifier, typing ? QString(key) : QString());
        const auto start = Clock::now();
        // The key is delivered directly, then the loop runs the events it left pending, and the
        // repaint draws the result, so the span ends with the list drawn.
        QApplication::sendEvent(field, &press);
        QCoreApplication::processEvents();
        list.list().viewport()->repaint();
        const auto shown = Clock::now();
        // Searches for the text the field holds after the key, the same query the list has just
        // answered.
        const auto found = harness.model->history().matchingPositions(field->text().toStdString());
        const auto matched = Clock::now();
        // Compares the counts, so a list that had not yet caught up with the key cannot pass as a
        // fast one.
        if (static_cast<int>(found.size()) != list.list().rows().rowCount()) {
            state.SkipWithError("the list shows other entries than the history finds");
            break;
        }
        ours += seconds(shown - start);
        floor += seconds(matched - shown);
        // Kept beside the sum because an average over 200 keys would hide a single slow one.
        longest = std::max(longest, seconds(shown - start));
        state.SetIterationTime(seconds(shown - start));
    }
    if (ours <= 0 || floor <= 0)
        return;
    const double iterations = static_cast<double>(state.iterations());
    state.counters["keystroke_ms"] = ours / iterations * 1000;
    state.counters["matching_ms"] = floor / iterations * 1000;
    state.counters["keystroke/matching"] = ours / floor;
    // The window must never stall over 50 ms on one key.
    state.counters["longest_ms"] = longest * 1000;
}
BENCHMARK(HistorySearch2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace
