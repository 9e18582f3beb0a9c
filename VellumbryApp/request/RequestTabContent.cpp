/*
 * Builds the editor of each request tab and wires it to the binding. The wiring has one pattern:
 * fill the editor from a read, write the edited part through binding.edit(), and fill again when
 * the binding reports a change. The editor is the context of these connections, so they end with
 * it, but their callbacks refer to the binding, which must outlive the editor. makeTabContent()
 * wraps the choice of editor and locks the result for a read-only collection.
 */
#include "request/RequestTabContent.h"

#include "request/BodyEditor.h"
#include "request/GraphQLText.h"
#include "request/HeadersEditor.h"
#include "request/MessagesEditor.h"
#include "request/ParamsEditor.h"
#include "request/RequestBinding.h"
#include "request/SettingsEditor.h"
#include "request/TestsEditor.h"
#include "request/VarsEditor.h"
#include "widgets/AuthEditor.h"
#include "widgets/CodeEditor.h"
#include "widgets/CodeTextEdit.h"
#include "widgets/EditorParts.h"
#include "widgets/PlainText.h"
#include "widgets/ScriptsEditor.h"
#include "widgets/ScrollPages.h"
#include "widgets/ViewRegistry.h"

#include "AppModel.h"

#include "building/RequestBuilder.h"

#include <QPointer>
#include <QScrollArea>
#include <QTextCursor>
#include <QVBoxLayout>

namespace vellumbry::app {

namespace {

// A code editor over one text of the request.
CodeEditor* textEditor(RequestBinding& binding, CodeEditor::Language language, const QString& label,
    std::string APIRequest::*text, std::string GraphQLBody::*graphqlText, QWidget* parent)
{
    auto* editor = new CodeEditor(language, parent);
    editor->setLabel(label);
    // One of the two member pointers is set and the other null; text wins when present. Docs pass
    // &APIRequest::docs and read request.docs, while the query tab passes null and
    // &GraphQLBody::query and reads request.graphql.query.
    const auto read = [&binding, text, graphqlText] {
        const APIRequest request = binding.read();
        return qString(text ? request.*text : request.graphql.*graphqlText);
    };
    QObject::connect(editor, &CodeEditor::textEdited, editor, [&binding, text, graphqlText](const QString& typed) {
        // The same choice as in the read, here as the target of the assignment, so typed text
        // lands in the field it came from.
        binding.edit([&](APIRequest& request) { (text ? request.*text : request.graphql.*graphqlText) = utf8(typed); });
    });
    QObject::connect(&binding, &RequestBinding::changed, editor, [editor, read] { editor->setText(read()); });
    editor->setText(read());
    return editor;
}

// What a request at this place inherits: its own auth does not enter it.
std::optional<Auth> inheritedAuth(const RequestBinding& binding)
{
    const Workspace* workspace = binding.workspace();
    if (!workspace)
        return std::nullopt;
    // The blank request carries the real ID, so the lookup still concerns this request's place in
    // the collection, while its auth is the default one.
    const APIRequest blank(binding.requestID(), "", RequestKind::http, "GET", "");
    return RequestBuilder::effectiveAuth(blank, workspace->collection());
}

QWidget* authTab(RequestBinding& binding, QWidget* parent)
{
    auto* editor = new AuthEditor(true);
    // The inherited auth is worked out anew each time, because a change elsewhere in the
    // collection can alter it without touching this request.
    const auto show = [editor, &binding] {
        editor->setInherited(inheritedAuth(binding));
        editor->setAuth(binding.read().auth);
    };
    QObject::connect(editor, &AuthEditor::authEdited, editor, [&binding, show](const Auth& auth) {
        binding.edit([&](APIRequest& request) { request.auth = auth; });
        // Shows what the model now holds, not what was typed, so an edit the model refuses does
        // not linger in the editor.
        show();
    });
    QObject::connect(editor, &AuthEditor::commitRequested, editor, [&binding] {
        // A commit saves the request by its present ID, which the binding updates when the file
        // moves; with the collection closed there is nothing to save.
        if (Workspace* workspace = binding.workspace())
            binding.model().saveRequest(binding.requestID(), *workspace, true);
    });
    QObject::connect(&binding, &RequestBinding::changed, editor, show);
    show();
    // The editor was made without a parent; the scrolling wrapper built here is what the tab
    // shows.
    return scrolled(editor, parent);
}

BodyEditor::PickFile filePicker(RequestBinding& binding)
{
    // The workspace is looked up when a file is asked for, not when the picker is made, since the
    // collection may have closed in between. No value means no file was picked.
    return [&binding]() -> std::optional<std::string> {
        Workspace* workspace = binding.workspace();
        if (!workspace)
            return std::nullopt;
        return binding.model().pickFileForCollection(*workspace);
    };
}

QWidget* bodyTab(RequestBinding& binding, QWidget* parent)
{
    auto* editor = new BodyEditor(filePicker(binding), parent);
    QObject::connect(editor, &BodyEditor::bodyEdited, editor, [&binding, editor](const Body& body) {
        binding.edit([&](APIRequest& request) { request.body = body; });
        // Read back from the model, so the editor also shows the stored body when the write was
        // refused.
        editor->setBody(binding.read().body);
    });
    QObject::connect(
        &binding, &RequestBinding::changed, editor, [&binding, editor] { editor->setBody(binding.read().body); });
    editor->setBody(binding.read().body);
    return editor;
}

QWidget* scriptTab(RequestBinding& binding, QWidget* parent)
{
    auto* editor = new ScriptsEditor(parent);
    QObject::connect(editor, &ScriptsEditor::scriptsEdited, editor, [&binding, editor](const Scripts& scripts) {
        // The scripts are replaced as a whole, here and in the tests tab, so an editor has to hold
        // the request's current scripts before it sends an edit; the refresh below keeps it so.
        binding.edit([&](APIRequest& request) { request.scripts = scripts; });
        editor->setScripts(binding.read().scripts);
    });
    QObject::connect(
        &binding, &RequestBinding::changed, editor, [&binding, editor] { editor->setScripts(binding.read().scripts); });
    editor->setScripts(binding.read().scripts);
    return editor;
}

QWidget* testsTab(RequestBinding& binding, QWidget* parent)
{
    auto* editor = new TestsEditor(parent);
    // One read serves both parts, so scripts and assertions shown together come from the same
    // state of the request. Each part has its own signal and writes only its own field.
    const auto show = [&binding, editor] {
        const APIRequest request = binding.read();
        editor->setScripts(request.scripts);
        editor->setAssertions(request.assertions);
    };
    QObject::connect(editor, &TestsEditor::scriptsEdited, editor, [&binding, show](const Scripts& scripts) {
        binding.edit([&](APIRequest& request) { request.scripts = scripts; });
        show();
    });
    QObject::connect(
        editor, &TestsEditor::assertionsEdited, editor, [&binding, show](const std::vector<Assertion>& assertions) {
            binding.edit([&](APIRequest& request) { request.assertions = assertions; });
            show();
        });
    QObject::connect(&binding, &RequestBinding::changed, editor, show);
    show();
    return editor;
}

QWidget* settingsTab(RequestBinding& binding, QWidget* parent)
{
    auto* editor = new SettingsEditor(parent);
    QObject::connect(
        editor, &SettingsEditor::settingsEdited, editor, [&binding, editor](const RequestSettings& settings) {
            // Only the settings are replaced in the fresh copy; the rest of the request is written
            // back as it was read.
            binding.edit([&](APIRequest& request) { request.settings = settings; });
            editor->setSettings(binding.read().settings);
        });
    QObject::connect(&binding, &RequestBinding::changed, editor,
        [&binding, editor] { editor->setSettings(binding.read().settings); });
    editor->setSettings(binding.read().settings);
    return editor;
}

QWidget* makeContent(RequestTab tab, const ViewContext& context, RequestBinding& binding, QWidget* parent)
{
    // A closed collection gets an empty widget, so callers always have something to place in their
    // layout, and the dereference below is valid.
    if (!binding.workspace())
        return new QWidget(parent);
    Workspace& workspace = *binding.workspace();
    switch (tab) {
    case RequestTab::params:
        return new ParamsEditor(binding, parent);
    case RequestTab::body:
        return bodyTab(binding, parent);
    case RequestTab::query: {
        CodeEditor* editor = textEditor(binding, CodeEditor::Language::plain, QStringLiteral("GraphQL query"),
            nullptr, &GraphQLBody::query, parent);
        // An operation with nothing in it yet is typed into, not after.
        if (const auto caret = emptyOperationCaret(editor->text())) {
            // textCursor() returns a copy, so moving it has no effect on the view until it is set
            // back.
            QTextCursor cursor = editor->textView()->textCursor();
            cursor.setPosition(*caret);
            editor->textView()->setTextCursor(cursor);
        }
        return editor;
    }
    case RequestTab::variables:
        return textEditor(binding, CodeEditor::Language::json, QStringLiteral("GraphQL variables, as JSON"), nullptr,
            &GraphQLBody::variables, parent);
    case RequestTab::messages:
        // The session is fetched from the model by request and workspace, so the editor works with
        // one it did not create.
        return new MessagesEditor(binding, context.model.socketSession(binding.requestID(), workspace), parent);
    case RequestTab::call:
        return context.views.makeRequestPiece(
            context.views.mcpCallEditor, QStringLiteral("Call"), context, workspace, binding.requestID(), parent);
    case RequestTab::server:
        return context.views.makeRequestPiece(
            context.views.mcpServerEditor, QStringLiteral("Server"), context, workspace, binding.requestID(), parent);
    case RequestTab::headers:
        return new HeadersEditor(binding, parent);
    case RequestTab::auth:
        return authTab(binding, parent);
    case RequestTab::vars:
        return new VarsEditor(binding, parent);
    case RequestTab::script:
        return scriptTab(binding, parent);
    case RequestTab::tests:
        return testsTab(binding, parent);
    case RequestTab::docs:
        return textEditor(binding, CodeEditor::Language::plain, QStringLiteral("Docs, in Markdown"), &APIRequest::docs,
            nullptr, parent);
    case RequestTab::settings:
        return settingsTab(binding, parent);
    }
    // Only a value with no case above gets here, and it too yields an empty widget.
    return new QWidget(parent);
}

} // namespace

QWidget* makeTabContent(RequestTab tab, const ViewContext& context, RequestBinding& binding, QWidget* parent)
{
    QWidget* content = makeContent(tab, context, binding, parent);
    // Locking comes after the content is built, because it acts on the widgets that exist by then.
    if (binding.isReadOnly()) {
        lockForReading(content);
        // Lines a refresh adds are locked as well.
        QObject::connect(&binding, &RequestBinding::changed, content, [content] { lockForReading(content); });
    }
    return content;
}

} // namespace vellumbry::app
