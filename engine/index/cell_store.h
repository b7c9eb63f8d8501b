#pragma once
// A book's cells as the index stores them, and a reader of that store that fills the same document model as the
// file's own reader did: a stored book searched by the one search gives the hits a scan of the file gives.
//
// The header holds the book's settings (rows, columns, 1904 dates, the active sheet), its damage, its number
// formats' codes and its sheets' names and kinds in tab order; each sheet's cells are a separate zstd frame, so
// that a search decodes only the sheets its keyword may match. Formulas are never stored: a search reads none.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/book.h"

namespace tavrin::engine::index {

struct EncodedBook {
  std::string header;
  std::vector<std::string> sheets;  // per sheet in tab order, zstd; empty for a sheet without cells
  std::vector<uint64_t> cellCounts;
};

EncodedBook EncodeBook(const Book& book);

// The book again: every sheet of the header in its place, with the cells of those sheets for which `sheets` holds
// a non-empty frame (sheets[i] for the sheet at tab index i; missing or empty: a sheet without cells). Throws
// StoreError (index_store.h) on a header or frame that does not decode.
std::shared_ptr<const Book> DecodeBook(const std::string& header, const std::vector<std::string>& sheets);

// The sheets' names and kinds of a header and the book's damage, without decoding any cells.
struct BookOutline {
  std::vector<std::pair<Text, SheetKind>> sheets;
  std::string damage;
};
BookOutline OutlineOfHeader(const std::string& header);

// The names of a header's worksheets in tab order (chart and macro sheets left out), without the rest of the
// outline; nullopt when the header records a damage. Throws StoreError as DecodeBook does.
std::optional<std::vector<Text>> WorksheetNamesOfHeader(std::string_view header);
// Whether WorksheetNamesOfHeader would give names, without making them.
bool IsUndamagedHeader(std::string_view header);

}  // namespace tavrin::engine::index
