/*
 * Cuts a pasted command into argument words, reading it either as POSIX shell text or as cmd.exe
 * text. tokenize asks usesCmdQuoting for the dialect and hands the text to posixWords or cmdWords.
 * Both walk a CharacterText by index and feed a WordList, which keeps the word being built apart
 * from the finished ones, so quoted and bare pieces that touch join into one word. The quote
 * readers take the index after an opening quote and return the index where the caller goes on.
 * cmdWords first strips the caret layer, then applies the backslash and quote rules to what is
 * left.
 */
#include "curl/CurlTokenizer.h"

#include "base/UTF8.h"
#include "curl/CharacterText.h"

#include <cstdint>
#include <optional>

namespace vellumbry::Curl {

namespace {

bool isSeparator(const CharacterText& text, std::size_t index)
{
    return text.is(index, ' ') || text.is(index, '\t') || text.is(index, '\n');
}

std::optional<unsigned> hexDigit(std::string_view character)
{
    // A character may hold several bytes while a hex digit is one, so longer ones are refused
    // before the first byte is looked at.
    if (character.size() != 1)
        return std::nullopt;
    const char c = character[0];
    if (c >= '0' && c <= '9')
        return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<unsigned>(c - 'A' + 10);
    return std::nullopt;
}

// The words being built: a word can be started and still be empty, as with ''.
class WordList {
public:
    void append(std::string_view characters)
    {
        word_.append(characters);
        started_ = true;
    }
    void start() { started_ = true; }
    void end()
    {
        // Runs of separators call this again and again; with nothing started no word is added, so
        // two spaces leave no empty word between them.
        if (started_)
            words_.push_back(std::move(word_));
        // The text was moved out and a moved-from string has no specified value, so it is cleared
        // before the next word.
        word_.clear();
        started_ = false;
    }
    std::vector<std::string> finish()
    {
        // The last word has no separator after it and is closed here. The list is moved out, so
        // finish once.
        end();
        return std::move(words_);
    }

private:
    std::vector<std::string> words_;
    std::string word_;
    bool started_ = false;
};

// A quoted part from just after its opening quote; returns the index after the closing quote.
// `escape` reads a backslash at the index it is given (another character follows it) and
// returns the index after what it read.
template <typename Escape>
std::size_t readQuoted(const CharacterText& text, std::size_t i, char quote, WordList& words, Escape escape)
{
    words.start();
    while (i < text.size()) {
        if (text.is(i, quote))
            return i + 1;
        if (!text.is(i, '\\')) {
            words.append(text[i++]);
            continue;
        }
        // A lone backslash at the end of the text is kept. This check also lets escape read the
        // character at i + 1 without testing for the end.
        if (i + 1 >= text.size()) {
            words.append("\\");
            return i + 1;
        }
        i = escape(i);
    }
    return i;
}

// A backslash escape inside $'…'.
std::size_t readANSIEscape(const CharacterText& text, std::size_t i, WordList& words)
{
    const std::string_view next = text[i + 1];
    if (next == "n" || next == "t" || next == "r") {
        words.append(next == "n" ? "\n" : next == "t" ? "\t" : "\r");
        return i + 2;
    }
    if (next == "\\" || next == "'" || next == "\"") {
        words.append(next);
        return i + 2;
    }
    if (next == "u" || next == "x") {
        const std::size_t wanted = next == "u" ? 4 : 2;
        const std::size_t first = i + 2;
        std::size_t end = first;
        std::uint32_t value = 0;
        bool valid = true;
        for (; end < text.size() && end < first + wanted; ++end) {
            const auto digit = hexDigit(text[end]);
            if (!digit)
                valid = false;
            else
                value = value * 16 + *digit;
        }
        // end > first refuses an escape cut off by the end of the text. Surrogates, D800 to DFFF,
        // have no UTF-8 form.
        valid = valid && end > first && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
        // An invalid escape loses its backslash and letter, and the characters after them are read
        // as plain text: \xzz leaves zz.
        if (!valid)
            return first;
        std::string scalar;
        appendUTF8(scalar, static_cast<char32_t>(value));
        words.append(scalar);
        return end;
    }
    words.append("\\");
    words.append(next);
    return i + 2;
}

// A backslash escape inside "…": only $ ` " and \ are escaped; before a line break it joins the lines.
std::size_t readDoubleQuotedEscape(const CharacterText& text, std::size_t i, WordList& words)
{
    if (text.is(i + 1, '\n'))
        return i + 2;
    const bool escapable =
        text.is(i + 1, '$') || text.is(i + 1, '`') || text.is(i + 1, '"') || text.is(i + 1, '\\');
    // Before any other character the backslash is text, so \n inside a double-quoted JSON body
    // stays two characters for the JSON parser to read.
    if (!escapable)
        words.append("\\");
    words.append(text[i + 1]);
    return i + 2;
}

// $'…' from just after the opening quote; returns the index after the closing quote.
std::size_t readANSIString(const CharacterText& text, std::size_t i, WordList& words)
{
    return readQuoted(text, i, '\'', words, [&](std::size_t at) { return readANSIEscape(text, at, words); });
}

// "…" from just after the opening quote; returns the index after the closing quote.
std::size_t readDoubleQuoted(const CharacterText& text, std::size_t i, WordList& words)
{
    return readQuoted(text, i, '"', words, [&](std::size_t at) { return readDoubleQuotedEscape(text, at, words); });
}

// The caret layer of cmd.exe: carets escape the next character outside double quotes.
std::string withoutCarets(const CharacterText& text)
{
    std::string out;
    bool inQuotes = false;
    std::size_t i = 0;
    while (i < text.size()) {
        if (inQuotes || !text.is(i, '^')) {
            if (text.is(i, '"'))
                inQuotes = !inQuotes;
            out.append(text[i++]);
            continue;
        }
        if (i + 1 >= text.size())
            break;
        // Drops the caret and the line feed and copies the character after them unread, so a caret
        // and two line feeds leave one line feed.
        if (text.is(i + 1, '\n')) {
            if (i + 2 < text.size())
                out.append(text[i + 2]);
            i += 3;
            continue;
        }
        // An escaped quote is copied without switching inQuotes, so the carets after it still
        // count: ^"a^&b^" becomes "a&b".
        out.append(text[i + 1]);
        i += 2;
    }
    return out;
}

}  // namespace

std::vector<std::string> tokenize(std::string_view text)
{
    return usesCmdQuoting(text) ? cmdWords(text) : posixWords(text);
}

bool usesCmdQuoting(std::string_view raw)
{
    const CharacterText text(raw);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.is(i, '^') && (text.is(i + 1, '"') || text.is(i + 1, '\n')))
            return true;
    }
    if (text.size() > 0 && text.is(text.size() - 1, '^'))
        return true;
    std::size_t start = 0;
    while (start < text.size() && isSeparator(text, start))
        ++start;
    std::size_t end = start;
    while (end < text.size() && !isSeparator(text, end))
        ++end;
    // The first word is compared by its ending, so C:\bin\CURL.EXE matches too.
    constexpr std::string_view suffix = "curl.exe";
    if (end - start < suffix.size())
        return false;
    for (std::size_t k = 0; k < suffix.size(); ++k) {
        const std::string_view character = text[end - suffix.size() + k];
        if (character.size() != 1)
            return false;
        char c = character[0];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[k])
            return false;
    }
    return true;
}

std::vector<std::string> posixWords(std::string_view raw)
{
    const CharacterText text(raw);
    WordList words;
    std::size_t i = 0;
    while (i < text.size()) {
        if (isSeparator(text, i)) {
            words.end();
            ++i;
        } else if (text.is(i, '\\')) {
            if (i + 1 >= text.size())
                break;
            if (!text.is(i + 1, '\n'))
                words.append(text[i + 1]);
            i += 2;
        } else if (text.is(i, '\'')) {
            words.start();
            ++i;
            while (i < text.size() && !text.is(i, '\''))
                words.append(text[i++]);
            // Steps over the closing quote. If there was none, i ends one past the size, which
            // still stops the outer loop.
            ++i;
        } else if (text.is(i, '$') && text.is(i + 1, '\'')) {
            i = readANSIString(text, i + 2, words);
        } else if (text.is(i, '"')) {
            i = readDoubleQuoted(text, i + 1, words);
        } else {
            words.append(text[i++]);
        }
    }
    return words.finish();
}

// Carets go first because ^" must become a plain quote before quotes are paired. Single quotes are
// ordinary characters in this dialect.
std::vector<std::string> cmdWords(std::string_view raw)
{
    const CharacterText text(withoutCarets(CharacterText(raw)));
    WordList words;
    bool inQuotes = false;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!inQuotes && isSeparator(text, i)) {
            words.end();
            ++i;
            continue;
        }
        if (text.is(i, '\\')) {
            std::size_t run = i;
            while (text.is(run, '\\'))
                ++run;
            const std::size_t count = run - i;
            // Backslashes with no quote after the run are ordinary, so C:\dir keeps its own.
            if (!text.is(run, '"')) {
                for (std::size_t k = i; k < run; ++k)
                    words.append(text[k]);
                i = run;
                continue;
            }
            // Before a quote, two backslashes make one. With three, one is written and the odd one
            // turns the quote into text; with two, one is written and the quote goes on to open or
            // close a quoted part below.
            words.append(std::string(count / 2, '\\'));
            if (count % 2 == 1) {
                words.append("\"");
                i = run + 1;
                continue;
            }
            i = run;
        }
        if (text.is(i, '"')) {
            words.start();
            if (!inQuotes) {
                inQuotes = true;
                ++i;
            } else if (text.is(i + 1, '"')) {
                // A doubled quote inside quotes is one quote character and the quoted part goes
                // on: "a""b" gives a"b.
                words.append("\"");
                i += 2;
            } else {
                inQuotes = false;
                ++i;
            }
            continue;
        }
        words.append(text[i++]);
    }
    return words.finish();
}

}  // namespace vellumbry::Curl
