#pragma once
// The grams the index narrows a search by: every character and every pair of adjacent characters of a cell's
// folded texts. The fold is the loosest the find ever applies (the narrow form, then simple case folding, as the
// matcher prepares a text with neither case nor width told apart), so that a cell that matches a keyword under any
// option set holds every gram of the folded keyword. A sub keyword is compared upper-cased (hit_test.h), which some
// characters survive differently from folding (ß, ligatures): their texts also give the grams of those forms.
#include <cstdint>
#include <vector>

#include "base/text.h"
#include "engine/model/book.h"
#include "search/xlapp.h"

namespace tavrin::engine::index {

// A gram as a number: a code unit c alone is c, a pair (a, b) is ((a + 1) << 16) | b.
inline uint64_t UnitGram(char16_t c) { return c; }
inline uint64_t PairGram(char16_t a, char16_t b) { return ((uint64_t{a} + 1) << 16) | b; }

// The loosest fold of a text (whole, as the matcher prepares a cell's text).
void IndexFold(TextView text, Text& out);

// The grams one cell text gives: of its fold, and where it holds a character that another preparation of the find
// or the sub keyword test treats otherwise than the fold (the upper-casing of ß, ligatures), of those forms too.
std::vector<uint64_t> TextGrams(TextView text);

// The grams of one sheet's cells: of the value text and the shown text of each, folded; sorted and unique.
std::vector<uint64_t> SheetGrams(const Book& book, int32_t sheet);

// What a search needs of the index: the grams every matching cell holds (sorted, unique). `all` when the keyword
// holds no literal character (only "*" and "?"), so that every sheet is a candidate.
struct QueryGrams {
  std::vector<uint64_t> grams;
  bool all = false;
};
// The keyword is split at unescaped "*" and "?" ("~*", "~?", "~~" are literal); a fragment of one character needs
// its gram, a longer one its pairs. The sub keywords (comma-separated, with the run's case, width and trim
// options) add theirs; they are matched against the value text, whose grams the sheet holds too.
// The sub keywords' options are the run's case, width and trim boxes, as the sub keyword test takes them.
struct SubKeywords {
  Text text;
  bool matchCase = false, width = false, trim = false;
};
QueryGrams KeywordGrams(const xl::FindArgs& find, const SubKeywords& sub = SubKeywords{});

}  // namespace tavrin::engine::index
