// The rules the editors decide by, without a window: auth, secret fields, settings, messages,
// bodies, the banner and the script reference.
#include "request/BodyText.h"
#include "request/GraphQLText.h"
#include "request/InheritedHeaders.h"
#include "request/MessageList.h"
#include "request/ReadOnlyBannerText.h"
#include "request/SettingsText.h"
#include "widgets/AuthText.h"
#include "widgets/ScriptAPIReference.h"
#include "widgets/SecretText.h"

#include <gtest/gtest.h>

#include <limits>

#include <vector>

namespace vellumbry::app {
namespace {

// Makes an auth of a kind the editors have no form for. Without a type the raw tree has no "type"
// key at all, which is not the same as an empty one. The "flow" entry is there in both cases, so
// the tree is not empty.
Auth otherAuth(const std::optional<std::string>& type)
{
    Auth auth = Auth::none();
    auth.mode = Auth::Mode::other;
    Tree raw = Tree::object({});
    if (type)
        raw.setValue(Tree::string(*type), "type");
    raw.setValue(Tree::string("client_credentials"), "flow");
    auth.raw = raw;
    return auth;
}

// The auth's own mode is passed as the current one, which decides whether the unsupported kind is
// listed. The auth is needed again for each title, because the title of that kind comes from its
// raw type.
std::vector<QString> modeTitles(const Auth& auth, bool allowsInherit)
{
    std::vector<QString> titles;
    for (const Auth::Mode mode : AuthText::modes(auth.mode, allowsInherit))
        titles.push_back(AuthText::modeTitle(mode, auth));
    return titles;
}

// The unsupported kind comes last, after the fixed modes, and is titled by its raw type. With no
// type to show, the title falls back to "Other". Where nothing can be inherited, the list starts
// at "No Auth".
TEST(AuthEditor, thePickerOffersTheModesInOrderAndAnUnsupportedKindOnlyWhileItIsCurrent)
{
    using Titles = std::vector<QString>;
    EXPECT_EQ(modeTitles(Auth::bearer("x"), true),
        (Titles { "Inherit", "No Auth", "Bearer Token", "Basic Auth", "API Key", "Digest Auth" }));
    EXPECT_EQ(modeTitles(Auth::none(), false),
        (Titles { "No Auth", "Bearer Token", "Basic Auth", "API Key", "Digest Auth" }));
    EXPECT_EQ(modeTitles(otherAuth("oauth2"), true),
        (Titles { "Inherit", "No Auth", "Bearer Token", "Basic Auth", "API Key", "Digest Auth", "oauth2" }));
    EXPECT_EQ(modeTitles(otherAuth(std::nullopt), true).back(), "Other");
}

// A token is shown only when the whole of it is one {{name}} reference. "Bearer {{token}}" has
// text around the reference, so it is masked like a literal. The mask is three bullets whatever
// the length, and an empty token leaves nothing to mask. Basic shows the user name but not the
// password, and an API key shows its name but not its value.
TEST(AuthEditor, theInheritSentenceNeverShowsALiteralSecret)
{
    struct Case {
        std::optional<Auth> inherited;
        QString sentence;
    };
    const std::vector<Case> cases {
        { std::nullopt, "Uses the folder\u2019s or collection\u2019s auth: none." },
        { Auth::inherit(), "Uses the folder\u2019s or collection\u2019s auth: none." },
        { Auth::none(), "Uses the folder\u2019s or collection\u2019s auth: none." },
        { Auth::bearer("{{token}}"), "Uses the folder\u2019s or collection\u2019s auth: Bearer {{token}}." },
        { Auth::bearer("s3cr3t"), "Uses the folder\u2019s or collection\u2019s auth: Bearer \u2022\u2022\u2022." },
        { Auth::bearer("Bearer {{token}}"),
            "Uses the folder\u2019s or collection\u2019s auth: Bearer \u2022\u2022\u2022." },
        { Auth::bearer(""), "Uses the folder\u2019s or collection\u2019s auth: Bearer ." },
        { Auth::basic("alice", "pw"), "Uses the folder\u2019s or collection\u2019s auth: Basic, alice." },
        { Auth::apikey("X-Key", "s3cr3t", Auth::Placement::header),
            "Uses the folder\u2019s or collection\u2019s auth: API key X-Key." },
        { [] {
             // Only the mode differs from a basic auth, so the user name "bob" is present, and the
             // sentence must still say no more than "Digest Auth".
             Auth digest = Auth::basic("bob", "pw");
             digest.mode = Auth::Mode::digest;
             return digest;
         }(),
            "Uses the folder\u2019s or collection\u2019s auth: Digest Auth." },
        { otherAuth("oauth2"), "Uses the folder\u2019s or collection\u2019s auth: Other." },
    };
    for (const Case& inheritCase : cases)
        EXPECT_EQ(AuthText::inheritSentence(inheritCase.inherited), inheritCase.sentence);
}

// With a type the sentence names it. Without one the word "an" takes its place, so the text still
// reads as a sentence.
TEST(AuthEditor, anUnsupportedKindIsNamedOrCalledAn)
{
    EXPECT_EQ(AuthText::unsupportedSentence(otherAuth("oauth2")),
        "This uses oauth2 auth, which Vellumbry can\u2019t send yet. It stays in the file exactly as it is, so Bruno "
        "can still use it.");
    EXPECT_TRUE(AuthText::unsupportedSentence(otherAuth(std::nullopt)).startsWith("This uses an auth, which"));
}

// The two answers are not opposites. Empty text is neither kept outside nor committed, so clearing
// the field does not count as typing a secret. For text that isn't empty, exactly one of the two
// is true in these cases.
TEST(SecretField, onlyATypedValueIsCommitted)
{
    struct Case {
        QString text;
        bool keptOutside;
        bool commits;
    };
    // Spaces and tabs around a reference are ignored. Two references side by side are a typed
    // value, and so is "{{a {{b}}", although it starts and ends with the right braces: there must
    // be one reference with no further braces inside.
    const std::vector<Case> cases {
        { "", false, false },
        { "{{token}}", true, false },
        { "  {{token}}\t", true, false },
        { "s3cr3t", false, true },
        { "Bearer {{token}}", false, true },
        { "{{a}}{{b}}", false, true },
        { "{{a {{b}}", false, true },
    };
    for (const Case& secretCase : cases) {
        EXPECT_EQ(SecretText::isKeptOutside(secretCase.text), secretCase.keptOutside) << secretCase.text.toStdString();
        EXPECT_EQ(SecretText::shouldCommit(secretCase.text), secretCase.commits) << secretCase.text.toStdString();
    }
    EXPECT_EQ(SecretText::placeholder("token"), "{{token}} or the value");
}

// Zero takes the plural too, so the rule is "exactly one", not "at most one".
TEST(SettingsEditor, theRedirectLabelCountsInTheSingularOnlyForOne)
{
    EXPECT_EQ(SettingsText::redirectsLabel(0), "At most 0 redirects");
    EXPECT_EQ(SettingsText::redirectsLabel(1), "At most 1 redirect");
    EXPECT_EQ(SettingsText::redirectsLabel(5), "At most 5 redirects");
}

TEST(SettingsEditor, theStepperShowsTheRedirectsASendFollows)
{
    // A file may hold any count: a send follows none for a negative one and all of a larger one.
    EXPECT_EQ(SettingsText::stepperValue(-3), 0);
    EXPECT_EQ(SettingsText::stepperValue(7), 7);
    EXPECT_EQ(SettingsText::stepperValue(99), 99);
    // 2 to the power 40 does not fit in an int. The value must stop at the largest int, since a
    // plain narrowing would turn it into some unrelated count.
    EXPECT_EQ(SettingsText::stepperValue(std::int64_t { 1 } << 40), std::numeric_limits<int>::max());
    // The maximum is normally 30 but rises to the file's own count when that is larger. With 99 in
    // the file a fixed limit of 30 would make the stepper show and then save a different number.
    EXPECT_EQ(SettingsText::stepperMaximum(7), 30);
    EXPECT_EQ(SettingsText::stepperMaximum(99), 99);
}

// The same characters mean different numbers by locale. In German "2,5" is two and a half and
// "2.500" is two thousand five hundred, while in English the comma does the grouping.
TEST(SettingsEditor, theTimeOutIsReadAndWrittenInTheUsersNumberFormat)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(SettingsText::parseTimeout("2,5", german), 2.5);
    EXPECT_EQ(SettingsText::parseTimeout("2.500", german), 2500);
    EXPECT_EQ(SettingsText::parseTimeout("2,500", english), 2500);
    // Grouping is optional when reading, and spaces around the number are ignored.
    EXPECT_EQ(SettingsText::parseTimeout(" 2500 ", english), 2500);
    // The last two need more than a syntax check. "1e999" is well formed but too large for a
    // double, and "nan" can be read as a floating-point value, yet neither is a usable time-out.
    for (const QString& bad :
        { QStringLiteral("abc"), QStringLiteral(""), QStringLiteral("1e999"), QStringLiteral("nan") })
        EXPECT_EQ(SettingsText::parseTimeout(bad, english), std::nullopt) << bad.toStdString();
    EXPECT_EQ(SettingsText::timeoutText(2.5, german), "2,5");
    EXPECT_EQ(SettingsText::timeoutText(0, english), "0");
    // Round numbers as typed, never in exponent form.
    EXPECT_EQ(SettingsText::timeoutText(60000, english), "60,000");
    EXPECT_EQ(SettingsText::timeoutText(60000, german), "60.000");
    EXPECT_EQ(SettingsText::timeoutText(1500.25, english), "1,500.25");
    EXPECT_EQ(SettingsText::timeoutText(1e12, english), "1,000,000,000,000");
    // Text written for the field must read back as the same number in the same locale. Here 123456
    // becomes "123.456", which an English reading would take for a little over 123.
    EXPECT_EQ(SettingsText::parseTimeout(SettingsText::timeoutText(123456, german), german), 123456);
}

// Puts the order, the titles and the flag into one list: a star after a title marks the selected
// message, so one comparison checks all three.
std::vector<std::string> titlesOf(const std::vector<WSMessage>& messages)
{
    std::vector<std::string> titles;
    for (const WSMessage& message : messages)
        titles.push_back(message.title + (message.selected ? "*" : ""));
    return titles;
}

using Titles = std::vector<std::string>;

// The number is the list's length plus one at the moment of adding. The flag goes to a message
// added to an empty list, so the second one leaves it where it is.
TEST(MessagesEditor, newMessagesAreNamedByTheCountAndOnlyTheFirstIsFlagged)
{
    std::vector<WSMessage> messages;
    const UUID first = MessageList::add(messages);
    const UUID second = MessageList::add(messages);
    EXPECT_EQ(titlesOf(messages), (Titles { "Message 1*", "Message 2" }));
    EXPECT_EQ(messages[0].id, first);
    EXPECT_EQ(messages[1].kind, WSMessage::Kind::text);
    // The id that add returns is what the editor can keep as its pick, since positions shift when
    // messages are deleted.
    EXPECT_EQ(MessageList::currentIndex(messages, second), 1u);

    // The count, not the highest number: deleting Message 1 and adding gives a second Message 2.
    MessageList::remove(messages, 0);
    MessageList::add(messages);
    EXPECT_EQ(titlesOf(messages), (Titles { "Message 2*", "Message 2" }));
}

// With no pick, the flagged message B at position 1 wins. A pick goes before the flag, so A is
// current although B is flagged. With neither, the first message is current, and an empty list has
// none.
TEST(MessagesEditor, theCurrentMessageIsThePickedThenTheFlaggedThenTheFirst)
{
    std::vector<WSMessage> messages { WSMessage("A", WSMessage::Kind::text, "a"),
        WSMessage("B", WSMessage::Kind::text, "b", true), WSMessage("C", WSMessage::Kind::text, "c") };
    EXPECT_EQ(MessageList::currentIndex(messages, std::nullopt), 1u);
    EXPECT_EQ(MessageList::currentIndex(messages, messages[0].id), 0u);
    // A pick that is not in the list gives no index, and does not fall back to the flagged
    // message.
    EXPECT_EQ(MessageList::currentIndex(messages, UUID::random()), std::nullopt);
    messages[1].selected = false;
    EXPECT_EQ(MessageList::currentIndex(messages, std::nullopt), 0u);
    EXPECT_EQ(MessageList::currentIndex({}, std::nullopt), std::nullopt);
}

// The flag moves to the message that slides into the freed position, or to the new last one when
// the end was deleted. The return value is the id of the message to show next.
TEST(MessagesEditor, deletingTheFlaggedMessagePassesTheFlagOn)
{
    std::vector<WSMessage> four { WSMessage("1", WSMessage::Kind::text, ""),
        WSMessage("2", WSMessage::Kind::text, "", true), WSMessage("3", WSMessage::Kind::text, ""),
        WSMessage("4", WSMessage::Kind::text, "") };
    // Index 1 on the right means the list after the removal, where message 3 has moved into the
    // place of message 2.
    EXPECT_EQ(MessageList::remove(four, 1), four[1].id);
    EXPECT_EQ(titlesOf(four), (Titles { "1", "3*", "4" }));

    std::vector<WSMessage> three { WSMessage("1", WSMessage::Kind::text, ""), WSMessage("2", WSMessage::Kind::text, ""),
        WSMessage("3", WSMessage::Kind::text, "", true) };
    // Position 2 no longer exists after this removal, so the flag steps back to message 2 at
    // position 1.
    EXPECT_EQ(MessageList::remove(three, 2), three[1].id);
    EXPECT_EQ(titlesOf(three), (Titles { "1", "2*" }));

    // Another message keeps its flag.
    std::vector<WSMessage> flaggedFirst { WSMessage("1", WSMessage::Kind::text, "", true),
        WSMessage("2", WSMessage::Kind::text, "") };
    MessageList::remove(flaggedFirst, 1);
    EXPECT_EQ(titlesOf(flaggedFirst), (Titles { "1*" }));

    std::vector<WSMessage> one { WSMessage("1", WSMessage::Kind::text, "", true) };
    // With nothing left there is no message to pass the flag to, and no id to return.
    EXPECT_EQ(MessageList::remove(one, 0), std::nullopt);
    EXPECT_TRUE(one.empty());
}

TEST(MessagesEditor, pickerAndKindTitles)
{
    EXPECT_EQ(MessageList::pickerTitle(WSMessage("", WSMessage::Kind::text, "")), "Message");
    EXPECT_EQ(MessageList::pickerTitle(WSMessage("Hello", WSMessage::Kind::text, "")), "Hello");
    std::vector<QString> kinds;
    // Going through all the enum's cases makes this test fail when a kind is added without its
    // title being listed here. It also fixes the order of the titles.
    for (const WSMessage::Kind kind : EnumCases<WSMessage::Kind>::all)
        kinds.push_back(MessageList::kindTitle(kind));
    EXPECT_EQ(kinds, (std::vector<QString> { "TEXT", "JSON", "XML", "BINARY" }));
}

// Text that does not parse gives no formatted result, whether it is cut short or empty, so the
// caller can leave the body alone. The long text of open brackets is not valid JSON, and its
// length is exactly the limit, so the check is already skipped at the limit and not just above it.
TEST(BodyEditor, formattingIsOfferedOnlyForJSON)
{
    EXPECT_EQ(BodyText::formatted("{\"a\":1}"), "{\n  \"a\": 1\n}");
    EXPECT_EQ(BodyText::formatted("{\"a\":"), std::nullopt);
    EXPECT_EQ(BodyText::formatted(""), std::nullopt);
    EXPECT_TRUE(BodyText::canFormat("[1, 2]"));
    EXPECT_FALSE(BodyText::canFormat("[1, 2"));
    // Too long to check at every key: offered, and a press on it changes nothing when it is no JSON.
    EXPECT_TRUE(BodyText::canFormat(std::string(BodyText::formatCheckLimit, '[')));
    EXPECT_EQ(BodyText::editorLabel(Body::Mode::json), "JSON body");
    EXPECT_EQ(BodyText::editorLabel(Body::Mode::sparql), "SPARQL body");
}

TEST(FileBodyEditor, aChosenFileIsTheOneVariantAndKeepsTheContentType)
{
    // The kept type is that of a.bin, although b.bin is the selected variant: b.bin has no type to
    // keep. Both old variants are dropped, and the new one is selected.
    const auto chosen = BodyText::withChosenFile(
        { FileVariant("a.bin", "application/pdf"), FileVariant("b.bin", "", true) }, "files/c.pdf");
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].path, "files/c.pdf");
    EXPECT_EQ(chosen[0].contentType, "application/pdf");
    EXPECT_TRUE(chosen[0].selected);
    // With no earlier variant there is still one result, with an empty content type.
    EXPECT_EQ(BodyText::withChosenFile({}, "x.txt")[0].contentType, "");
}

TEST(MultipartEditor, aChosenFileReplacesTheFieldsFilesOnly)
{
    std::vector<MultipartField> fields { MultipartField("a", "", { "one.png", "two.png" }, true),
        MultipartField("b", "text") };
    EXPECT_EQ(BodyText::filesLine(fields[0]), "one.png, two.png");
    EXPECT_EQ(BodyText::filesLine(fields[1]), "");
    // The field is found by its id, not its position. Both of its files give way to the one
    // chosen, while the text field beside it keeps its value.
    BodyText::chooseMultipartFile(fields, fields[0].id, "files/three.png");
    EXPECT_EQ(fields[0].files, std::vector<std::string> { "files/three.png" });
    EXPECT_EQ(fields[1].value, "text");
    const MultipartField added = BodyText::newMultipartField();
    EXPECT_TRUE(added.enabled);
    EXPECT_FALSE(added.isFile);
    // These three are optionals and must be unset, which is not the same as set to an empty text
    // or to false.
    EXPECT_FALSE(added.contentType || added.fileName || added.asText);
}

// Nothing is merged by name: X-Trace is listed three times, once for each level that sets it, from
// the collection inwards. Switched-off headers such as X-Off and X-Inner are left out, and
// {{team}} stays as written, without its value being looked up.
TEST(HeadersEditor, inheritedHeadersComeFromTheCollectionThenTheFoldersOutsideIn)
{
    APICollection collection("API");
    collection.defaults.headers
        = { KeyValue("Accept", "application/json"), KeyValue("X-Off", "1", false), KeyValue("X-Trace", "c") };
    APIFolder outer("outer", "outer");
    outer.defaults.headers = { KeyValue("X-Trace", "outer"), KeyValue("X-Team", "{{team}}") };
    APIFolder inner("outer/inner", "inner");
    inner.defaults.headers = { KeyValue("X-Inner", "1", false), KeyValue("X-Trace", "inner") };
    inner.items.push_back(CollectionItem(APIRequest("outer/inner/get.yml", "Get", RequestKind::http, "GET", "")));
    // The folders are moved into their parents, so each one must be filled before this point. A
    // change to inner after its move would not reach the collection.
    outer.items.push_back(CollectionItem(std::move(inner)));
    collection.items.push_back(CollectionItem(std::move(outer)));
    collection.items.push_back(CollectionItem(APIRequest("top.yml", "Top", RequestKind::http, "GET", "")));

    std::vector<std::string> listed;
    for (const KeyValue& header : inheritedHeaders(collection, "outer/inner/get.yml"))
        listed.push_back(header.name + ": " + header.value);
    EXPECT_EQ(listed,
        (std::vector<std::string> {
            "Accept: application/json", "X-Trace: c", "X-Trace: outer", "X-Team: {{team}}", "X-Trace: inner" }));
    // A request at the top level gets the collection's two enabled headers, Accept and X-Trace,
    // and nothing from folders it is not in.
    EXPECT_EQ(inheritedHeaders(collection, "top.yml").size(), 2u);
    // A path that is not in the collection gives an empty list.
    EXPECT_TRUE(inheritedHeaders(APICollection("Empty"), "top.yml").empty());
}

// The sentence differs by format because the reason differs: one is another file type, the other
// keeps all requests in one file. The format that can be saved gets an empty text.
TEST(ReadOnlyBanner, theMessageNamesTheFormat)
{
    EXPECT_EQ(readOnlyMessage(CollectionFormat::bru),
        "This is a .bru collection. Vellumbry sends its requests, but saves only OpenCollection YAML.");
    EXPECT_EQ(readOnlyMessage(CollectionFormat::bundle),
        "This collection is one bundled opencollection.yml. Vellumbry sends its requests, but saves one file per "
        "request.");
    EXPECT_TRUE(readOnlyMessage(CollectionFormat::openCollection).isEmpty());
}

TEST(ScriptAPIButton, theReferenceHasItsThirtySixLines)
{
    const QStringList lines = scriptAPIReference().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 36);
    EXPECT_EQ(lines[0], QStringLiteral("req.getUrl() \u00B7 req.setUrl(url)"));
    EXPECT_EQ(lines[13], QStringLiteral("  (values set here last until you quit;"));
    EXPECT_EQ(lines[14], QStringLiteral("   they're never written to your files)"));
    EXPECT_EQ(lines[27], QStringLiteral("console.log(\u2026) shows in the Console tab."));
    EXPECT_EQ(lines[32], QStringLiteral("(env and vars are Vellumbry's short names)."));
    EXPECT_EQ(lines[35], QStringLiteral("No require(), network or file access."));
}

// A new query's braces are typed into, not after.
TEST(GraphQLText, theCaretOfAnEmptyOperationGoesInsideItsBraces)
{
    struct Case {
        const char* query;
        // The caret is a position in the text, placed just before the line break or brace that
        // ends the blank. In "query {\n  \n}" the brace is at 6, its line break at 7 and two
        // spaces at 8 and 9, so the caret is 10, at the end of the indented line. There is no
        // position when the braces already hold a field, when a second operation follows, or when
        // there are no braces.
        std::optional<int> caret;
    };
    const Case cases[] = {
        { "query {\n  \n}", 10 },
        { "mutation Save {\n\t\n}\n", 17 },
        { "{}", 1 },
        { "query { }", 8 },
        { "query {\n  viewer { id }\n}", std::nullopt },
        { "query {\n  id\n}", std::nullopt },
        { "query {\n  \n}\nquery {\n}", std::nullopt },
        { "", std::nullopt },
        { "query", std::nullopt },
    };
    for (const Case& each : cases)
        EXPECT_EQ(emptyOperationCaret(QString::fromUtf8(each.query)), each.caret) << each.query;
}

} // namespace
} // namespace vellumbry::app
