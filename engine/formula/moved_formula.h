#pragma once
// A formula of the application's A1 text as another cell shows it: the cells of an .xlsx shared formula other
// than its first hold no text of their own, and show the first cell's with its relative references moved by the
// distance between the two cells.
#include <cstdint>
#include <optional>

#include "base/text.h"
#include "reference_text.h"

namespace tavrin::engine::formula {

// The text with every relative row moved by `rows` and every relative column by `columns` (absolute parts, marked
// "$", stay), and the prefixes of newer functions' names dropped as the application shows them (_xlfn.). A
// reference moved off the grid shows #REF!, as the application's does. Nothing for a text past the length of the
// application's formulas.
std::optional<Text> MovedFormula(TextView formula, int32_t rows, int32_t columns, const Grid& grid = Grid{});

}  // namespace tavrin::engine::formula
