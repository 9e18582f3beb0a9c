/*
 * Turns a response body into what is put on screen. renderBody tries to decode an image, lets
 * bodyShape choose the shape from the outcome, and for text takes either the pretty JSON or the
 * plain text cut to a number of characters. The limits on image memory, pretty text and shown
 * characters keep a large body from filling memory or stalling the view. The remaining functions
 * word the notes and suggest a file name, and none of them keeps state between calls.
 */
#include "response/BodyPresentation.h"

#include "response/PrettyJSON.h"

#include "base/UTF8.h"
#include "transport/HTTPResponse.h"

#include <QBuffer>
#include <QImageReader>
#include <QLocale>
#include <QMimeDatabase>

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>

namespace vellumbry::app {

BodyShape bodyShape(std::string_view body, bool decodedAsImage)
{
    if (decodedAsImage)
        return BodyShape::image;
    if (body.empty())
        return BodyShape::empty;
    return BodyText::isText(body) ? BodyShape::text : BodyShape::binary;
}

std::optional<QImage> decodeImage(std::string_view bytes, std::size_t memoryLimit)
{
    // fromRawData does not copy, so the bytes must stay in place until the reader is done with
    // them.
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The header's size is checked before a single pixel is decoded; the reader's own limit
    // stands behind it for formats that cannot tell their size up front.
    const QSize size = reader.size();
    // Four bytes are reckoned for a pixel: 256 MiB allows 67,108,864 pixels, so 8192 by 8192
    // passes and 8193 by 8192 does not. The sides are widened before they are multiplied, as the
    // product could overflow an int.
    if (size.isValid()
        && static_cast<std::size_t>(size.width()) * static_cast<std::size_t>(size.height()) > memoryLimit / 4)
        return std::nullopt;
    // Qt takes this limit in MiB, and 0 would switch it off, hence the minimum of 1.
    reader.setAllocationLimit(static_cast<int>(std::max<std::size_t>(memoryLimit >> 20, 1)));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

QString cutNote()
{
    return QStringLiteral("Only the first %1 characters are shown. Save Body keeps all of it.")
        .arg(QLocale(QLocale::English).toString(static_cast<qulonglong>(renderingLimit)));
}

// Counts characters as a reader sees them but cuts at a byte offset, so an accent or a joined
// emoji is not split from its base. A text that fits is handed back as it came.
ShownPart cutForShowing(std::string text, std::size_t limit)
{
    // A character takes at least one byte, so a text no longer in bytes holds no more characters.
    if (text.size() <= limit)
        return { std::move(text), false };
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    std::optional<std::size_t> cut;
    bool longer = false;
    if (U_SUCCESS(status)) {
        // The iterator reports positions in the UText's own units, which are bytes for UTF-8, so a
        // boundary can serve as a cut offset.
        characters->setText(utext, status);
        std::size_t count = 0;
        characters->first();
        for (std::int32_t boundary = characters->next(); boundary != icu::BreakIterator::DONE;
             boundary = characters->next()) {
            // With a limit of 2, "aéb" has boundaries at bytes 1, 3 and 4: the cut falls at 3, and
            // the boundary after it shows that more text follows. A text of exactly the limit
            // finds none and is not cut.
            if (++count == limit) {
                cut = static_cast<std::size_t>(boundary);
                longer = characters->next() != icu::BreakIterator::DONE;
                break;
            }
        }
    } else {
        // Without ICU's boundary rules each code point counts as a character: the text shown then
        // holds no more characters than the limit, only sometimes fewer.
        std::size_t offset = 0;
        for (std::size_t count = 0; count < limit && offset < text.size(); ++count)
            nextCodePoint(text, offset);
        cut = offset;
        longer = offset < text.size();
    }
    // The iterator and the UText read the string's own bytes, so both are let go before the string
    // is moved or shortened.
    characters.reset();
    utext_close(utext);
    if (!longer)
        return { std::move(text), false };
    // The cut has a value here, since each branch that sets longer to true has set it first.
    text.resize(*cut);
    return { std::move(text), true };
}

BodyRendering renderBody(const HTTPResponse& response, bool raw)
{
    BodyRendering rendering;
    const std::optional<std::string> contentType = response.contentType();
    std::optional<QImage> image;
    if (response.isImage())
        image = decodeImage(response.body);
    // An image type whose bytes did not decode, or whose picture was too large, goes on as text,
    // binary or empty like another body.
    rendering.shape = bodyShape(response.body, image.has_value());
    switch (rendering.shape) {
    case BodyShape::image:
        rendering.image = std::move(*image);
        return rendering;
    case BodyShape::empty:
    case BodyShape::binary:
        return rendering;
    case BodyShape::text:
        break;
    }
    std::string text = BodyText::text(response.body, contentType);
    // A body of exactly the limit is already too long for this. When prettyJSON gives nothing
    // back, the text is still whole and is shown plain below.
    if (!raw && response.isJSON() && response.body.size() < renderingLimit) {
        if (auto pretty = prettyJSON(text, prettyTextLimit)) {
            rendering.text = std::move(*pretty);
            rendering.pretty = true;
            return rendering;
        }
    }
    ShownPart shown = cutForShowing(std::move(text));
    rendering.text = ShownText::plain(std::move(shown.text));
    rendering.cut = shown.cut;
    return rendering;
}

QString binaryDescription(std::size_t bytes, const std::optional<std::string>& contentType)
{
    // Both values go in with one arg call, so a "%1" or "%2" inside the server's content type is
    // not taken for a placeholder.
    return QStringLiteral("%1 bytes of %2. Use Save Body to keep it.")
        .arg(QString::number(bytes),
            contentType ? QString::fromStdString(*contentType) : QStringLiteral("unknown type"));
}

QString imageAccessibleName(QSize size)
{
    return QStringLiteral("Image response, %1 by %2").arg(size.width()).arg(size.height());
}

std::optional<std::string> fileExtension(const std::optional<std::string>& contentType)
{
    if (!contentType)
        return std::nullopt;
    // "text/html; charset=utf-8" becomes "text/html". Without a semicolon, find returns npos and
    // substr keeps the whole string.
    const std::string type = contentType->substr(0, contentType->find(';'));
    const QMimeType mime = QMimeDatabase().mimeTypeForName(QString::fromStdString(type));
    if (!mime.isValid() || mime.preferredSuffix().isEmpty())
        return std::nullopt;
    return mime.preferredSuffix().toStdString();
}

std::string suggestedBodyFileName(const std::optional<std::string>& contentType)
{
    return "response." + fileExtension(contentType).value_or("txt");
}

} // namespace vellumbry::app
