/*
 * Finds a small picture inside a larger one by comparing pixels at every possible place. Both
 * images are first brought to one 32-bit format, so that rows can be read directly as QRgb values.
 */
#include "support/PictureSearch.h"

#include <QPixmap>
#include <QWidget>

#include <cstdlib>

namespace vellumbry::app::testing {

namespace {

// Each channel is judged alone; alpha is ignored.
bool same(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

bool showsAt(const QImage& in, const QImage& picture, QPoint at, int tolerance, int inset)
{
    // The middle row first: most places differ there at once.
    const int middle = picture.height() / 2;
    // Compares one row without its inset columns: a picture 10 wide with inset 2 is checked at x 2
    // to 7.
    const auto rowMatches = [&](int y) {
        const auto* want = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        const auto* have = reinterpret_cast<const QRgb*>(in.constScanLine(at.y() + y)) + at.x();
        for (int x = inset; x < picture.width() - inset; ++x) {
            if (!same(want[x], have[x], tolerance))
                return false;
        }
        return true;
    };
    if (!rowMatches(middle))
        return false;
    for (int y = inset; y < picture.height() - inset; ++y) {
        if (y != middle && !rowMatches(y))
            return false;
    }
    return true;
}

} // namespace

std::vector<QRect> findPicture(const QImage& inImage, const QImage& pictureImage, int tolerance, int inset)
{
    std::vector<QRect> found;
    const QImage in = inImage.convertToFormat(QImage::Format_RGB32);
    const QImage picture = pictureImage.convertToFormat(QImage::Format_RGB32);
    // With nothing left inside the inset, every place would match: at inset 2 a picture needs at
    // least 5 pixels each way.
    if (picture.isNull() || picture.width() <= 2 * inset || picture.height() <= 2 * inset)
        return found;
    for (int y = 0; y + picture.height() <= in.height(); ++y) {
        for (int x = 0; x + picture.width() <= in.width(); ++x) {
            const QRect place(QPoint(x, y), picture.size());
            bool overlaps = false;
            // A tolerant comparison can match again a pixel further on, so a place touching an
            // earlier find is skipped and the first one stands.
            for (const QRect& earlier : found)
                overlaps = overlaps || earlier.intersects(place);
            if (!overlaps && showsAt(in, picture, place.topLeft(), tolerance, inset))
                found.push_back(place);
        }
    }
    return found;
}

QImage pictureOf(QWidget& widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace vellumbry::app::testing
