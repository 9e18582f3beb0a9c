/*
 * Compares two version texts by cutting each into runs of digits and words, then walking both
 * lists side by side until a pair differs. partsOf brings the runs into a normal form, which the
 * comparisons rely on. Where one list ends first, the next part of the other decides, unless it is
 * a zero.
 */
#include "VersionComparison.h"

#include <QStringView>

#include <algorithm>
#include <vector>

namespace vellumbry::app {

namespace {

struct Part {
    bool isNumber = false;
    QString text; // digits without leading zeros, or the word in lower case
};

bool isASCIIDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

std::vector<Part> partsOf(const QString& version)
{
    std::vector<Part> parts;
    // "v1.3" is version 1.3.
    qsizetype index
        = version.size() > 1 && (version[0] == u'v' || version[0] == u'V') && isASCIIDigit(version[1]) ? 1 : 0;
    while (index < version.size()) {
        const QChar c = version[index];
        // A part starts only at a letter or an ASCII digit. Digits of other scripts are passed
        // over here like separators.
        if (!c.isLetterOrNumber() || (c.isNumber() && !isASCIIDigit(c))) {
            ++index;
            continue;
        }
        const bool number = isASCIIDigit(c);
        const qsizetype start = index;
        while (index < version.size() && version[index].isLetterOrNumber() && isASCIIDigit(version[index]) == number)
            ++index;
        QString text = version.mid(start, index - start);
        if (number) {
            qsizetype zeros = 0;
            // The last digit stays even when it is 0: "007" becomes "7" and "000" becomes "0", the
            // form compareVersions looks for.
            while (zeros + 1 < text.size() && text[zeros] == u'0')
                ++zeros;
            text = text.mid(zeros);
        } else {
            text = text.toLower();
        }
        parts.push_back({ number, std::move(text) });
    }
    return parts;
}

std::strong_ordering compareNumbers(const QString& a, const QString& b)
{
    // Without leading zeros the number with more digits is the larger, as "10" is over "9"; at
    // equal length the digits decide from the left. Nothing is converted to an integer, so a long
    // number can't overflow.
    if (a.size() != b.size())
        return a.size() <=> b.size();
    return QString::compare(a, b) <=> 0;
}

} // namespace

std::strong_ordering compareVersions(const QString& a, const QString& b)
{
    const std::vector<Part> left = partsOf(a);
    const std::vector<Part> right = partsOf(b);
    const std::size_t count = std::max(left.size(), right.size());
    for (std::size_t index = 0; index < count; ++index) {
        const bool hasLeft = index < left.size();
        const bool hasRight = index < right.size();
        // A missing number reads as 0; a word where the other version has ended marks a
        // pre-release of it, which comes first.
        if (!hasLeft || !hasRight) {
            const Part& present = hasLeft ? left[index] : right[index];
            if (present.isNumber && present.text == QStringLiteral("0"))
                continue;
            const bool presentIsNewer = present.isNumber;
            // For "1.4rc2" against "1.4" the part present is "rc" on the left: presentIsNewer is
            // false and hasLeft true, so the result is less. With the sides swapped both are
            // false, which gives greater.
            return (presentIsNewer == hasLeft) ? std::strong_ordering::greater : std::strong_ordering::less;
        }
        const Part& l = left[index];
        const Part& r = right[index];
        // A number ranks above a word in the same place: "1.4.1" comes after "1.4rc2", because "1"
        // meets "rc".
        if (l.isNumber != r.isNumber)
            return l.isNumber ? std::strong_ordering::greater : std::strong_ordering::less;
        const auto order = l.isNumber ? compareNumbers(l.text, r.text) : (QString::compare(l.text, r.text) <=> 0);
        if (order != 0)
            return order;
    }
    return std::strong_ordering::equal;
}

bool isVersion(const QString& text)
{
    return std::any_of(text.begin(), text.end(), isASCIIDigit);
}

} // namespace vellumbry::app
