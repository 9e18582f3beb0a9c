/*
 * Answers the paste sheet's questions about a text, parsing it afresh where its meaning matters
 * and keeping nothing between calls.
 */
#include "CurlPaste.h"

#include "widgets/PlainText.h"

#include "curl/CurlReader.h"

namespace vellumbry::app::CurlPaste {

bool isCurlCommand(const QString& text)
{
    // Tested before the parse, so a very long clipboard costs no reading.
    if (text.size() > prefillLimit)
        return false;
    try {
        Curl::parse(utf8(text));
    } catch (const Curl::ImportError& error) {
        // Other kinds of error mean the reader did take the text for curl, so it still counts.
        return error.kind() != Curl::ImportError::Kind::notCurl;
    }
    return true;
}

bool canImport(const QString& text)
{
    return !text.trimmed().isEmpty();
}

QStringList filesRead(const QString& text)
{
    APIRequest request;
    try {
        request = Curl::parse(utf8(text));
    } catch (const Curl::ImportError&) {
        return {};
    }
    QStringList files;
    const auto add = [&files](const std::string& path) {
        const QString shown = qString(path);
        if (!files.contains(shown))
            files << shown;
    };
    // The body's mode decides which list is looked at; a mode other than file and multipart gives
    // no files.
    if (request.body.mode == Body::Mode::file) {
        for (const FileVariant& file : request.body.files)
            add(file.path);
    }
    if (request.body.mode == Body::Mode::multipart) {
        for (const MultipartField& field : request.body.multipart) {
            if (!field.isFile)
                continue;
            for (const std::string& path : field.files)
                add(path);
        }
    }
    return files;
}

} // namespace vellumbry::app::CurlPaste
