#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Whether a file that went and a file that came in one change (a checkout, a pull, a script) are
// one file moved and changed, judged as Git judges a rename: by how much of the one is found again
// in the other. Pure functions of the texts.
namespace vellumbry::CollectionFiles {

// Git's similarity of two texts (its rename detection, diffcore-delta): both are cut into lines,
// a line longer than 64 bytes into pieces of 64; the bytes of `from`'s pieces that `to` holds as
// well, each piece counted as often as both have it, over the size of the larger text. From 0 to 1;
// 0 for texts whose sizes alone rule out half, which Git does not compare.
double similarity(std::string_view from, std::string_view to);

// Git's default: a pair half alike or more is a rename (git diff -M50%).
inline constexpr double renameSimilarity = 0.5;

struct FileText {
    std::string path;
    std::string text;
};

// Pairs compared at most (500 files gone and 500 come): as Git gives up beyond its rename limit,
// a checkout that replaces hundreds of files by hundreds of others is no move to follow file by
// file.
inline constexpr std::size_t renameComparisonLimit = 500 * 500;

// Of the files that went and the files that came, those that are one file moved: the pairs at
// least renameSimilarity alike, the most alike first, each file in one pair at most. A file equally
// alike to two others is in none: which one it became can't be told. From the path gone to the
// path come; none beyond renameComparisonLimit.
std::map<std::string, std::string> renames(const std::vector<FileText>& went, const std::vector<FileText>& came);

} // namespace vellumbry::CollectionFiles
