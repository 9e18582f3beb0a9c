/*
 * Scores how much of one text is found again in another, then pairs files that went with files
 * that came by that score. Each text is cut once into a table of pieces and their bytes, and two
 * tables are compared rather than two texts. Pairs reaching renameSimilarity are sorted by score
 * and taken greedily from the top. The tables hold views, so the texts must outlive them.
 */
#include "storage/RenameDetection.h"

#include <algorithm>
#include <cstddef>
#include <set>
#include <tuple>
#include <unordered_map>

namespace vellumbry::CollectionFiles {

namespace {

constexpr std::size_t longestPiece = 64;

using Pieces = std::unordered_map<std::string_view, std::size_t>;

// Each piece of the text with the bytes it takes there in all.
Pieces pieces(std::string_view text)
{
    Pieces counted;
    std::size_t start = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        // A piece ends with its newline, which belongs to it, or at its 64th byte. A line of 129
        // bytes and a newline gives pieces of 64, 64 and 2.
        if (text[index] != '\n' && index + 1 - start < longestPiece)
            continue;
        counted[text.substr(start, index + 1 - start)] += index + 1 - start;
        start = index + 1;
    }
    // The last line may have no newline; its bytes count too.
    if (start < text.size())
        counted[text.substr(start)] += text.size() - start;
    return counted;
}

double similarity(const Pieces& from, std::size_t fromSize, const Pieces& to, std::size_t toSize)
{
    // Two empty texts are wholly alike, and returning here avoids dividing by zero.
    const std::size_t larger = std::max(fromSize, toSize);
    if (larger == 0)
        return 1;
    // Half alike needs the smaller one half as large at least.
    if (static_cast<double>(std::min(fromSize, toSize)) < renameSimilarity * static_cast<double>(larger))
        return 0;
    std::size_t copied = 0;
    // Equal pieces have equal length, so the smaller byte total is the length times the count both
    // share: a 10-byte line three times here and twice there adds 20. With 60 bytes shared and a
    // larger text of 100, the score is 0.6.
    for (const auto& [piece, bytes] : from) {
        if (const auto found = to.find(piece); found != to.end())
            copied += std::min(bytes, found->second);
    }
    return static_cast<double>(copied) / static_cast<double>(larger);
}

} // namespace

double similarity(std::string_view from, std::string_view to)
{
    return similarity(pieces(from), from.size(), pieces(to), to.size());
}

std::map<std::string, std::string> renames(const std::vector<FileText>& went, const std::vector<FileText>& came)
{
    struct Pair {
        double score;
        std::size_t from;
        std::size_t to;
    };
    if (went.size() * came.size() > renameComparisonLimit)
        return {};
    // Cut once and reused for every file that went; the indexes match those of came.
    std::vector<Pieces> cameIn;
    for (const FileText& file : came)
        cameIn.push_back(pieces(file.text));
    std::vector<Pair> alike;
    for (std::size_t from = 0; from < went.size(); ++from) {
        const Pieces goneIn = pieces(went[from].text);
        for (std::size_t to = 0; to < came.size(); ++to) {
            const double score = similarity(goneIn, went[from].text.size(), cameIn[to], came[to].text.size());
            if (score >= renameSimilarity)
                alike.push_back({ score, from, to });
        }
    }
    // Equal scores keep the order of went, then of came, so the same input gives the same result.
    std::stable_sort(alike.begin(), alike.end(), [](const Pair& a, const Pair& b) { return a.score > b.score; });
    std::set<std::size_t> wentTaken;
    std::set<std::size_t> cameTaken;
    std::map<std::string, std::string> result;
    for (const Pair& pair : alike) {
        if (wentTaken.contains(pair.from) || cameTaken.contains(pair.to))
            continue;
        // Another file as alike, not taken yet: which one moved where is not for the app to guess.
        const bool tied = std::any_of(alike.begin(), alike.end(), [&](const Pair& other) {
            return &other != &pair && other.score == pair.score
                && ((other.from == pair.from && !cameTaken.contains(other.to))
                    || (other.to == pair.to && !wentTaken.contains(other.from)));
        });
        wentTaken.insert(pair.from);
        cameTaken.insert(pair.to);
        if (!tied)
            result.emplace(went[pair.from].path, came[pair.to].path);
    }
    return result;
}

} // namespace vellumbry::CollectionFiles
