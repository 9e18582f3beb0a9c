/*
 * Builds a small sample collection in memory and writes it into the documents folder. prepare()
 * tries numbered folder names in turn: it returns the first that already holds a collection, or
 * fills the first that is free, whichever comes sooner, and the flag in its result tells the two
 * apart. Failures it finds itself are thrown as FileError. collection() touches no files, so it
 * can be called on its own.
 */
#include "SampleCollection.h"
#include "VisibleEntries.h"

#include "base/AtomicFile.h"
#include "storage/CollectionFiles.h"

#include <QStandardPaths>

#include <string>

namespace vellumbry::app::SampleCollection {

namespace {

    // Room for the sample without touching what the user keeps there: nothing at the path, or a
    // folder whose entries are all hidden (a fresh clone's ".git").
    bool isFree(const std::filesystem::path& candidate)
    {
        std::error_code error;
        // symlink_status doesn't follow links, so a link at the path counts as taken, even one
        // that leads nowhere. A path that can't be examined has neither of the two types and
        // counts as taken too.
        const auto status = std::filesystem::symlink_status(candidate, error);
        if (status.type() == std::filesystem::file_type::not_found)
            return true;
        if (status.type() != std::filesystem::file_type::directory)
            return false;
        return hasVisibleEntry(candidate) == false;
    }

    // Far beyond any real documents folder; past it something is wrong with the folder itself.
    constexpr int lastCandidate = 1000;

    APIRequest request(std::string name, double seq, RequestKind kind, std::string method, std::string url)
    {
        APIRequest made({}, std::move(name), kind, std::move(method), std::move(url));
        made.seq = seq;
        return made;
    }

}  // namespace

std::filesystem::path userDocumentsFolder()
{
    // Qt gives an empty string when it can't determine the location; that makes an empty path,
    // which prepare() refuses as not absolute.
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
}

Prepared prepare(const std::filesystem::path& documents)
{
    // Without a home the desktop names no documents folder; a relative path would put the
    // sample wherever the app was started from.
    if (!documents.is_absolute())
        throw FileError("Vellumbry can\u2019t find your Documents folder.",
            std::make_error_code(std::errc::no_such_file_or_directory));
    for (int number = 1; number <= lastCandidate; ++number) {
        const std::string name = std::string(folderName) + (number == 1 ? "" : " " + std::to_string(number));
        const std::filesystem::path folder = documents / name;
        // Asked before isFree, which would pass over a folder with visible files: an existing
        // collection is handed back as it is, and nothing is written.
        if (CollectionFiles::isCollection(folder))
            return { folder, false };
        if (!isFree(folder))
            continue;
        std::error_code error;
        // An empty or hidden-only folder may be there already, which is no error for
        // create_directories; missing parents are made as well.
        std::filesystem::create_directories(folder, error);
        if (error)
            throw FileError("The folder \u201C" + name + "\u201D couldn\u2019t be made: " + error.message() + ".", error);
        CollectionFiles::save(collection(), folder);
        return { folder, true };
    }
    throw FileError("There\u2019s no free name for the sample folder in \u201C" + documents.filename().string()
            + "\u201D.",
        std::make_error_code(std::errc::file_exists));
}

APICollection collection()
{
    // The same constants supply the hosts named in the docs below, so requests and text stay in
    // agreement.
    const std::string rest = "https://" + std::string(restHost);

    APIRequest todo = request("Get a Todo", 1, RequestKind::http, "GET", rest + "/todos/1");
    todo.headers = { KeyValue("Accept", "application/json") };
    todo.scripts.tests = "test(\"Status is 200\", function () {\n"
                         "  expect(res.status).to.equal(200);\n"
                         "});\n"
                         "\n"
                         "test(\"Has a title\", function () {\n"
                         "  expect(res.body).to.have.property(\"title\");\n"
                         "});\n";
    todo.docs = "A plain GET. Press Ctrl+Return to send it. The tests in the Tests tab run on every send.";

    APIRequest posts = request("Posts by User", 2, RequestKind::http, "GET", rest + "/posts?userId=1&_limit=5");
    // These repeat the query in the URL above, so the two must be changed together. _sort is
    // switched off by its last argument and is therefore absent from the URL.
    posts.params = { Param("userId", "1"), Param("_limit", "5"), Param("_sort", "id", Param::Kind::query, false) };
    posts.docs = "Query parameters: turn one off with its checkbox and the URL changes with it.";

    APIRequest create = request("Create a Post", 3, RequestKind::http, "POST", rest + "/posts");
    create.headers = { KeyValue("Accept", "application/json") };
    create.body = Body::json("{\n"
                             "  \"title\": \"Hello from Vellumbry\",\n"
                             "  \"body\": \"Sent from a plain YAML file.\",\n"
                             "  \"userId\": 1\n"
                             "}");
    // The expected title must match the one in the body above, since the assertion compares it
    // with what the service sends back.
    create.assertions = { Assertion("res.status", "eq", "201"),
        Assertion("res.body.title", "eq", "Hello from Vellumbry") };
    create.scripts.afterResponse = "console.log(\"New post id: \" + res.body.id);";
    create.docs = "A JSON body. The test service answers 201 with the new post but doesn\u2019t keep it.";

    APIRequest echo = request("Echo", 4, RequestKind::websocket, "GET", "wss://" + std::string(echoHost));
    echo.messages = { WSMessage("Hello", WSMessage::Kind::json, "{\n  \"hello\": \"Vellumbry\"\n}", true),
        WSMessage("Ping", WSMessage::Kind::text, "ping", false) };
    echo.docs = "Click Connect, then Send. The echo server sends each message back.";

    // The name stays folderName even if prepare() picks a numbered folder. The requests are moved
    // from here, so nothing may read them afterwards.
    APICollection sample(std::string(folderName),
        { CollectionItem(std::move(todo)), CollectionItem(std::move(posts)), CollectionItem(std::move(create)),
            CollectionItem(std::move(echo)) });
    sample.docs = "A sample collection to try Vellumbry. Each request is one YAML file in this folder.\n"
                  "\n"
                  "The requests go to free public test services run by others: "
        + std::string(restHost) + " (a fake REST API) and " + std::string(echoHost)
        + " (a WebSocket echo server). Vellumbry isn\u2019t affiliated with them.";
    return sample;
}

}  // namespace vellumbry::app::SampleCollection
