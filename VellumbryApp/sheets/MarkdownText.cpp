/*
 * Reads a small Markdown dialect in two separate passes. blocks() sorts the lines of a text into
 * headings, items and paragraphs and leaves the inline marks in their text; spans() splits such a
 * text into styled runs. The second pass is recursive: InlineReader reads the inside of a link or
 * an emphasis again with an extended Style, and all levels append to one output vector. The
 * helpers that look for a closing mark answer with positions in the view they were given, or with
 * -1 or nullopt, upon which the reader keeps the mark as plain text.
 */
#include "MarkdownText.h"

#include "TextTrimming.h"

namespace vellumbry::app::MarkdownText {

namespace {

// Decimal digits, and every other character Unicode counts as a number.
bool isAllNumeric(QStringView text)
{
    if (text.isEmpty())
        return false;
    // Checked as whole code points: a number outside the Basic Multilingual Plane takes two
    // QChars, and neither half alone counts as a number.
    for (const char32_t c : text.toString().toUcs4()) {
        if (!QChar::isNumber(c))
            return false;
    }
    return true;
}

// Expects a trimmed line, so an indented "- x" is an item like any other and nesting is lost. "12.
// Foo" has its dot at 2 and gives the marker "12." and the text "Foo"; "1.5 x" is no item for want
// of a space after the dot, nor is ". x", with nothing before it.
std::optional<Block> itemOf(const QString& line)
{
    if (line.startsWith(u"- "))
        return Block::item(QStringLiteral("\u2022"), line.mid(2));
    const qsizetype dot = line.indexOf(u'.');
    if (dot <= 0 || !isAllNumeric(QStringView(line).left(dot)) || !line.mid(dot + 1).startsWith(u' '))
        return std::nullopt;
    return Block::item(line.left(dot + 1), trimmedHorizontally(QStringView(line).mid(dot + 1)));
}

} // namespace

std::vector<Block> blocks(const QString& text)
{
    std::vector<Block> found;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        const QString trimmed = trimmedHorizontally(line);
        if (trimmed.isEmpty()) {
            // A break: whatever follows starts a block of its own.
            found.push_back(Block::paragraph({}));
            continue;
        }
        // No blank is needed after the marks, and the level has no upper limit: "##Title" is level
        // 2 with the text "Title".
        if (trimmed.startsWith(u'#')) {
            qsizetype level = 0;
            while (level < trimmed.size() && trimmed[level] == u'#')
                ++level;
            found.push_back(
                Block::heading(static_cast<int>(level), trimmedHorizontally(QStringView(trimmed).mid(level))));
            continue;
        }
        if (auto item = itemOf(trimmed)) {
            found.push_back(std::move(*item));
            continue;
        }
        // Points into found, so it holds only until the next push_back. The break left by a blank
        // line is a paragraph with empty text, which neither branch below extends. The indent is
        // tested on the untrimmed line: "- a", "  b", "c" give the item "a b" and a new paragraph
        // "c".
        Block* last = found.empty() ? nullptr : &found.back();
        if (last && last->kind == Block::Kind::item && line.startsWith(u' '))
            last->text += u' ' + trimmed;
        else if (last && last->kind == Block::Kind::paragraph && !last->text.isEmpty())
            last->text += u' ' + trimmed;
        else
            found.push_back(Block::paragraph(trimmed));
    }
    // The breaks have done their work once all lines are read. A heading with empty text stays.
    std::erase_if(
        found, [](const Block& block) { return block.kind == Block::Kind::paragraph && block.text.isEmpty(); });
    return found;
}

namespace {

// inLink is kept apart from link because a refused address leaves link empty while its words still
// count as inside a link, where no other link may start.
struct Style {
    bool strong = false;
    bool emphasis = false;
    bool inLink = false;
    std::optional<QUrl> link;
};

bool isASCIIPunctuation(QChar c)
{
    return c.unicode() < 128 && c.isPrint() && !c.isLetterOrNumber() && c != u' ';
}

qsizetype runLength(QStringView text, qsizetype at)
{
    qsizetype end = at;
    while (end < text.size() && text[end] == text[at])
        ++end;
    return end - at;
}

// Where the code span opened by `length` backticks at `at` closes: the next run of exactly
// that many; -1 when there is none.
qsizetype codeClose(QStringView text, qsizetype at, qsizetype length)
{
    // Runs of another length are stepped over whole: in "`a``b`" the pair at 2 is passed and the
    // span closes at 5.
    for (qsizetype i = at + length; i < text.size();) {
        if (text[i] != u'`') {
            ++i;
            continue;
        }
        const qsizetype run = runLength(text, i);
        if (run == length)
            return i;
        i += run;
    }
    return -1;
}

// Positions before the start or past the end count as no word character, so callers may ask about
// the neighbours of a mark at either edge.
bool isWordCharacter(QStringView text, qsizetype at)
{
    return at >= 0 && at < text.size() && text[at].isLetterOrNumber();
}

// Where the emphasis of `length` marks at `at` closes; -1 when nothing closes it. Code spans
// and escapes in between are passed over; a run of three closes either kind of mark.
qsizetype emphasisClose(QStringView text, qsizetype at, qsizetype length)
{
    const QChar mark = text[at];
    for (qsizetype i = at + length; i < text.size();) {
        if (text[i] == u'\\') {
            i += 2;
            continue;
        }
        if (text[i] == u'`') {
            const qsizetype run = runLength(text, i);
            const qsizetype close = codeClose(text, i, run);
            i = close < 0 ? i + run : close + run;
            continue;
        }
        if (text[i] != mark) {
            ++i;
            continue;
        }
        const qsizetype run = runLength(text, i);
        // The closing marks are the last ones of the run, which leaves the others to the inner
        // reading. In "**a *b***" the run at 6 closes the strong text at 6 + 3 - 2 = 7, and the
        // inside is "a *b*".
        const qsizetype close = i + run - length;
        const bool fits = run == length || run == 3;
        const bool afterText = !text[close - 1].isSpace();
        // An underscore inside a word closes nothing: "_snake_case_" passes the one at 6 and
        // closes at 11.
        const bool wordEnd = mark != u'_' || !isWordCharacter(text, close + length);
        if (fits && afterText && wordEnd && close > at + length)
            return close;
        i += run;
    }
    return -1;
}

struct LinkParts {
    qsizetype textEnd; // the "]"
    qsizetype end; // after the ")"
    QString address;
};

// Expects a "[" at the start position. Nested brackets are counted, so "[a [b] c](u)" ends its
// text at the outer "]"; escaped brackets don't count.
std::optional<LinkParts> linkAt(QStringView text, qsizetype at)
{
    int depth = 0;
    for (qsizetype i = at; i < text.size(); ++i) {
        if (text[i] == u'\\') {
            ++i;
            continue;
        }
        if (text[i] == u'[') {
            ++depth;
            continue;
        }
        if (text[i] != u']' || --depth > 0)
            continue;
        if (i + 1 >= text.size() || text[i + 1] != u'(')
            return std::nullopt;
        // Parentheses inside the address must balance, as in "(https://a.b/x_(y))".
        qsizetype close = -1;
        int open = 0;
        for (qsizetype j = i + 2; j < text.size() && close < 0; ++j) {
            if (text[j] == u'(')
                ++open;
            else if (text[j] == u')' && open-- == 0)
                close = j;
        }
        if (close < 0)
            return std::nullopt;
        const QStringView address = text.mid(i + 2, close - i - 2).trimmed();
        // Blanks around the address are trimmed, but one inside it refuses the link, so an address
        // followed by a title stays as written.
        if (address.contains(u' '))
            return std::nullopt;
        return LinkParts { i, close + 1, address.toString() };
    }
    return std::nullopt;
}

class InlineReader {
public:
    explicit InlineReader(std::vector<Span>& out)
        : out_(out)
    {
    }

    // Literal characters gather in pending and are flushed before a styled part is appended, which
    // keeps the spans in text order. The recursion ends because the inside is shorter than the
    // text it was cut from.
    void read(QStringView text, const Style& style)
    {
        QString pending;
        const auto flush = [&] {
            append(pending, style, false);
            pending.clear();
        };
        for (qsizetype i = 0; i < text.size();) {
            const QChar c = text[i];
            if (c == u'\\' && i + 1 < text.size() && isASCIIPunctuation(text[i + 1])) {
                pending += text[i + 1];
                i += 2;
                continue;
            }
            if (c == u'`') {
                const qsizetype run = runLength(text, i);
                const qsizetype close = codeClose(text, i, run);
                if (close < 0) {
                    pending += text.mid(i, run);
                    i += run;
                    continue;
                }
                flush();
                QString code = text.mid(i + run, close - i - run).toString();
                // One blank at each end is dropped, so that "`` `a` ``" can show "`a`"; code made
                // of blanks alone keeps them.
                if (code.size() >= 2 && code.startsWith(u' ') && code.endsWith(u' ') && !code.trimmed().isEmpty())
                    code = code.mid(1, code.size() - 2);
                append(code, style, true);
                i = close + run;
                continue;
            }
            if (c == u'[' && !style.inLink) {
                if (const auto link = linkAt(text, i)) {
                    flush();
                    Style linked = style;
                    linked.inLink = true;
                    linked.link = linkTarget(link->address);
                    read(text.mid(i + 1, link->textEnd - i - 1), linked);
                    i = link->end;
                    continue;
                }
            }
            if (c == u'*' || c == u'_') {
                const qsizetype run = runLength(text, i);
                // Strong is tried first. "***x***" opens with two marks and closes at 5, leaving
                // "*x*" to be read as emphasis within the strong text.
                const qsizetype length = run >= 2 ? 2 : 1;
                const bool opens = i + length < text.size() && !text[i + length].isSpace()
                    && (c != u'_' || !isWordCharacter(text, i - 1));
                const qsizetype close = opens ? emphasisClose(text, i, length) : -1;
                if (close < 0) {
                    // The whole run is passed over, so the second mark of an unmatched "**" is not
                    // tried again as a single one.
                    pending += text.mid(i, run);
                    i += run;
                    continue;
                }
                flush();
                Style inner = style;
                (length == 2 ? inner.strong : inner.emphasis) = true;
                read(text.mid(i + length, close - i - length), inner);
                i = close + length;
                continue;
            }
            pending += c;
            ++i;
        }
        flush();
    }

private:
    void append(const QString& text, const Style& style, bool code)
    {
        if (text.isEmpty())
            return;
        Span span { text, style.strong, style.emphasis, code, style.link };
        if (!out_.empty()) {
            Span& last = out_.back();
            if (last.strong == span.strong && last.emphasis == span.emphasis && last.code == span.code
                && last.link == span.link) {
                last.text += text;
                return;
            }
        }
        out_.push_back(std::move(span));
    }

    std::vector<Span>& out_;
};

} // namespace

std::vector<Span> spans(const QString& text)
{
    std::vector<Span> out;
    InlineReader(out).read(text, Style {});
    return out;
}

std::optional<QUrl> linkTarget(const QString& address)
{
    // StrictMode makes a malformed address invalid, where the tolerant mode would try to repair
    // it.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace vellumbry::app::MarkdownText
