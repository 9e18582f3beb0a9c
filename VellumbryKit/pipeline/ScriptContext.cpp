/*
 * Wraps one JavaScriptCore global context for a script run: text goes in as global strings, code
 * is evaluated, and results and exceptions come back as UTF-8. Text crosses the border through
 * makeString and utf8, which convert between UTF-8 and the engine's UTF-16, while stringForm turns
 * a script value into text. Both setString and evaluate write failures through exceptionText into
 * the one exception_ member, which a later success does not clear.
 */
#include "pipeline/ScriptContext.h"

#include "pipeline/ScriptsAtExit.h"

#include "base/UTF8.h"
#include "pipeline/ScriptEngine.h"

#include <JavaScriptCore/JavaScript.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace vellumbry {

namespace {

struct StringRelease {
    void operator()(OpaqueJSString* text) const { JSStringRelease(text); }
};
using OwnedString = std::unique_ptr<OpaqueJSString, StringRelease>;

// The engine's strings are UTF-16; going through UTF-16 ourselves keeps NUL characters and
// needs no terminator.
OwnedString makeString(std::string_view utf8)
{
    // Most texts are valid already and need no repaired copy.
    const bool valid = isValidUTF8(utf8);
    // Declared outside the branch because the view taken below may point into it until the loop
    // ends.
    std::string repaired;
    if (!valid)
        repaired = repairedUTF8(utf8);
    const std::string_view text = valid ? utf8 : std::string_view(repaired);
    std::vector<JSChar> units;
    // The byte count is enough room: UTF-8 of one to three bytes gives one unit, and four bytes
    // give two.
    units.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // The lead byte alone gives the sequence length, which holds only because the text is
        // valid UTF-8 by now. This is also why the inner loop may read the following bytes without
        // a bounds check.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The shift leaves just the payload bits of the lead byte: a length of 2 gives the mask
        // 0x1F, 3 gives 0x0F and 4 gives 0x07.
        char32_t scalar = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (std::size_t i = 1; i < length; ++i)
            scalar = (scalar << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
        at += length;
        if (scalar < 0x10000) {
            units.push_back(static_cast<JSChar>(scalar));
            continue;
        }
        // Beyond 0xFFFF a scalar needs a surrogate pair. U+1F600 becomes 0xF600 here, whose upper
        // bits 0x3D give 0xD83D and lower ten bits 0x200 give 0xDE00.
        scalar -= 0x10000;
        units.push_back(static_cast<JSChar>(0xD800 + (scalar >> 10)));
        units.push_back(static_cast<JSChar>(0xDC00 + (scalar & 0x3FF)));
    }
    return OwnedString(JSStringCreateWithCharacters(units.data(), units.size()));
}

// Lone surrogates become U+FFFD.
std::string utf8(JSStringRef text)
{
    // The pointer belongs to the engine's string, so it is good only while the caller keeps that
    // string alive.
    const JSChar* units = JSStringGetCharactersPtr(text);
    const std::size_t count = JSStringGetLength(text);
    std::string out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        char32_t scalar = units[i];
        // A high surrogate counts as half of a pair only when a low one follows; the bound on i
        // keeps a high surrogate at the very end from reading past the text.
        if (scalar >= 0xD800 && scalar <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            scalar = 0x10000 + ((scalar - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (scalar >= 0xD800 && scalar <= 0xDFFF) {
            scalar = 0xFFFD;
        }
        appendUTF8(out, scalar);
    }
    return out;
}

// Conversion can run script code, such as an object's own toString, and so can throw. That
// exception is dropped here and the caller just gets nothing, as it does for a null value.
std::optional<std::string> stringForm(JSContextRef context, JSValueRef value)
{
    if (!value)
        return std::nullopt;
    JSValueRef failure = nullptr;
    const OwnedString text(JSValueToStringCopy(context, value, &failure));
    if (failure || !text)
        return std::nullopt;
    return utf8(text.get());
}

// ECMAScript's ToInt32 of a double.
std::int32_t toInt32(double number)
{
    if (!std::isfinite(number))
        return 0;
    // Converting a double outside the integer's range is undefined in C++, so the value is first
    // reduced modulo 2^32. For example 4294967301 gives 5, and -1 becomes 4294967295, whose bits
    // read as -1 again.
    const double wrapped = std::fmod(std::trunc(number), 4294967296.0);
    const auto bits
        = static_cast<std::uint32_t>(static_cast<std::int64_t>(wrapped < 0 ? wrapped + 4294967296.0 : wrapped));
    return static_cast<std::int32_t>(bits);
}

// The exception's string form ("Name: message" for the engine's errors), with the line
// of the user's own text: line 1 of the evaluated code is the wrapper's opening line.
std::string exceptionText(JSContextRef context, JSValueRef exception)
{
    std::string text = stringForm(context, exception).value_or("Unknown error");
    // A thrown primitive, as in throw "x", has no line property to look up, so its text stands
    // alone.
    if (!exception || !JSValueIsObject(context, exception))
        return text;
    JSValueRef failure = nullptr;
    JSObjectRef object = JSValueToObject(context, exception, &failure);
    if (failure || !object)
        return text;
    const OwnedString key = makeString("line");
    const JSValueRef line = JSObjectGetProperty(context, object, key.get(), &failure);
    if (failure || !line)
        return text;
    const double number = JSValueToNumber(context, line, &failure);
    if (failure)
        return text;
    if (const std::int32_t lineNumber = toInt32(number); lineNumber >= 2)
        text += " (line " + std::to_string(lineNumber - 1) + ")";
    return text;
}

} // namespace

// With an engine the context joins that engine's group; without one JavaScriptCore makes a new
// group for it.
ScriptContext::ScriptContext(const ScriptEngine* engine)
    : context_(engine ? JSGlobalContextCreateInGroup(engine->group(), nullptr) : JSGlobalContextCreate(nullptr))
{
    // The group is read from the context, so it is found the same way whether it was lent or newly
    // made.
    if (context_)
        ScriptsAtExit::watch(JSContextGetGroup(context_));
}

ScriptContext::~ScriptContext()
{
    if (context_)
        JSGlobalContextRelease(context_);
}

void ScriptContext::setString(std::string_view name, const std::string& text)
{
    const OwnedString key = makeString(name);
    // A large text (a response body) is read by the engine straight from our bytes when it can
    // be: valid UTF-8 without NUL characters, which a C string would cut.
    const bool plain = text.find('\0') == std::string::npos && isValidUTF8(text);
    const OwnedString value = plain ? OwnedString(JSStringCreateWithUTF8CString(text.c_str())) : makeString(text);
    JSValueRef failure = nullptr;
    // A failed assignment is recorded like a script's exception and does not stop the caller.
    JSObjectSetProperty(context_, JSContextGetGlobalObject(context_), key.get(),
        JSValueMakeString(context_, value.get()), kJSPropertyAttributeNone, &failure);
    if (failure)
        exception_ = exceptionText(context_, failure);
}

std::optional<std::string> ScriptContext::evaluate(std::string_view code, std::string_view sourceURL)
{
    const OwnedString script = makeString(code);
    const OwnedString url = sourceURL.empty() ? nullptr : makeString(sourceURL);
    JSValueRef failure = nullptr;
    // Numbering starts at 1, which exceptionText relies on when it subtracts the wrapper's opening
    // line.
    const JSValueRef result = JSEvaluateScript(context_, script.get(), nullptr, url.get(), 1, &failure);
    if (failure) {
        exception_ = exceptionText(context_, failure);
        return std::nullopt;
    }
    // A result of undefined yields the text "undefined", not an empty optional. If the conversion
    // itself throws, nothing is returned and exception_ stays as it was.
    return stringForm(context_, result);
}

} // namespace vellumbry
