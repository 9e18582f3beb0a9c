#include "response/PrettyJSON.h"

#include "model/JSONOut.h"
#include "model/JSONPrettyReader.h"

#include <algorithm>

namespace vellumbry::app {

namespace {

// The pieces of the indented form into one coloured text, as JSONFormatter's tokens are coloured.
class ShownTextSink {
public:
    ShownTextSink(std::size_t expectedSize, std::size_t sizeLimit)
        : sizeLimit_(sizeLimit)
        , out_(expectedSize)
    {
    }

    void punctuation(std::string_view text) { out_.append(text, CodeRole::secondary); }
    // False once the text is too long.
    bool newLine(int level)
    {
        out_.mark(CodeRole::secondary);
        std::string& text = out_.text();
        text.push_back('\n');
        text.append(static_cast<std::size_t>(level) * 2, ' ');
        return text.size() <= sizeLimit_;
    }
    void literal(std::string_view text) { out_.append(text, CodeRole::keyword); }
    void number(std::string_view text) { out_.append(text, CodeRole::number); }
    void string(std::string_view decoded, bool key)
    {
        out_.mark(key ? CodeRole::key : CodeRole::string);
        JSONOut::appendEscaped(out_.text(), decoded);
    }

    std::optional<ShownText> finish() &&
    {
        if (out_.text().size() > sizeLimit_)
            return std::nullopt;
        return std::move(out_).finish();
    }

private:
    const std::size_t sizeLimit_;
    ShownText::Builder out_;
};

} // namespace

std::optional<ShownText> prettyJSON(std::string_view json, std::size_t sizeLimit)
{
    const std::size_t limit = std::min(sizeLimit, ShownText::maximumSize);
    // Indentation makes a compact body about twice as long.
    ShownTextSink sink(std::min(limit, json.size() * 2 + 16), limit);
    if (!json::PrettyReader(json, sink).read())
        return std::nullopt;
    return std::move(sink).finish();
}

} // namespace vellumbry::app
