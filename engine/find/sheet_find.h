#pragma once
// The find's walk over one sheet's cells: by columns, left to right and top to bottom, starting after a given cell
// and wrapping around, so that the cell it started after comes last.
#include <cstdint>
#include <optional>

#include "engine/find/find_matcher.h"
#include "engine/model/book.h"

namespace tavrin::engine {

struct CellRect {
  int32_t top = 1, left = 1, bottom = 1, right = 1;
};

struct CellPos {
  int32_t row = 0, column = 0;
  bool operator==(const CellPos&) const = default;
};

// Whether the find matches the cell: what the cell shows, through its number format.
bool CellMatches(const Book& book, const Cell& cell, const FindMatcher& matcher);

// The first cell of `rect` after `after`, in find order, whose text matches; nullopt when none does. Only the cells
// that exist are visited, so a walk from one hit to the next costs the cells between them. The search steps through
// hits matched once for the sheet (FindHits); this plain walk is what they are checked against.
std::optional<CellPos> FindInSheet(const Book& book, int32_t sheet, const CellRect& rect, CellPos after,
                                   const FindMatcher& matcher);

}  // namespace tavrin::engine
