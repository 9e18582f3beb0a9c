// One key typed into a large JSON body in the code editor until the screen shows it coloured,
// against the same key in a plain QPlainTextEdit holding the same text.
#include "widgets/CodeEditor.h"
#include "widgets/CodeTextEdit.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
using namespace vellumbry::app;

double seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// A pretty-printed JSON array of objects, cut to the given length: what a large body looks like.
QString jsonText(int length)
{
    QString text = QStringLiteral("[\n");
    for (int entry = 0; text.size() < length; ++entry)
        text += QStringLiteral("  {\n    \"id\": %1,\n    \"name\": \"user %1\",\n    \"active\": true,\n"
                               "    \"tags\": [\"api\", \"{{tag}}\"]\n  },\n")
                    .arg(entry);
    text.truncate(length);
    return text;
}

// The caret inside the first name's string, on screen.
void placeCaret(QPlainTextEdit& view)
{
    QTextCursor cursor(view.document());
    cursor.setPosition(static_cast<int>(view.document()->toPlainText().indexOf(QStringLiteral("user 0"))) + 4);
    view.setTextCursor(cursor);
}

bool colouredAt(const QPlainTextEdit& view, int position)
{
    const QTextBlock block = view.document()->findBlock(position);
    const int inBlock = position - block.position();
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        if (inBlock >= range.start && inBlock < range.start + range.length)
            return true;
    }
    return false;
}

// Types one key and waits until the view has taken it and drawn it.
void typeKey(QPlainTextEdit& view)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(&view, &press);
    QApplication::sendEvent(&view, &release);
    QCoreApplication::processEvents();
    view.viewport()->repaint();
}

bool shownOnDisplay(QWidget& window)
{
    const QDeadlineTimer deadline(5000);
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return window.windowHandle() && window.windowHandle()->isExposed();
}

void settle()
{
    const QDeadlineTimer deadline(100);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void CodeEditorKeystroke(benchmark::State& state)
{
    const QString text = jsonText(190'000);

    QWidget window;
    auto* editor = new CodeEditor(CodeEditor::Language::json, &window);
    editor->setGeometry(0, 0, 700, 600);
    // The owner writes every edit back, as the request screen does through the model.
    QObject::connect(
        editor, &CodeEditor::textEdited, editor, [editor](const QString& edited) { editor->setText(edited); });
    auto* plain = new QPlainTextEdit(&window);
    plain->setGeometry(710, 0, 700, 600);
    plain->setFont(editor->textView()->font());
    window.resize(1410, 600);
    window.show();
    if (!shownOnDisplay(window)) {
        state.SkipWithError("no display: run under scripts/with-xvfb.sh");
        return;
    }
    editor->setText(text);
    plain->setPlainText(text);
    settle();
    placeCaret(*editor->textView());
    placeCaret(*plain);

    double ours = 0;
    double peer = 0;
    for (auto _ : state) {
        const int position = editor->textView()->textCursor().position();
        const auto start = Clock::now();
        typeKey(*editor->textView());
        const bool coloured = colouredAt(*editor->textView(), position);
        const auto typed = Clock::now();
        typeKey(*plain);
        const auto peerTyped = Clock::now();
        if (!coloured || editor->text().size() != plain->document()->characterCount() - 1) {
            state.SkipWithError("the typed key was not coloured, or the two texts differ");
            break;
        }
        ours += seconds(typed - start);
        peer += seconds(peerTyped - typed);
        state.SetIterationTime(seconds(typed - start));
    }
    if (ours <= 0 || peer <= 0)
        return;
    const double iterations = static_cast<double>(state.iterations());
    state.counters["editor_ms"] = ours / iterations * 1000;
    state.counters["plain_ms"] = peer / iterations * 1000;
    // How many times the plain view's time one key costs in the editor, colouring included.
    state.counters["editor/plain"] = ours / peer;
}
// A fixed count: the text grows by one character a key and must stay under the colouring limit.
BENCHMARK(CodeEditorKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(400);

} // namespace
