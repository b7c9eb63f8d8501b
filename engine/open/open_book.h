#pragma once
// Opening a workbook file: the format is told by the file's content, not its name, because users' files named
// .xls may hold OOXML, ODS, XML Spreadsheet or HTML.
#include <filesystem>
#include <memory>
#include <string>

#include "base/bytes.h"
#include "engine/model/book.h"
#include "search/xlapp.h"

namespace tavrin::engine {

class FindHits;
class InputFile;

struct OpenResult {
  std::shared_ptr<const Book> book;                    // nullptr when the file could not be read
  std::string error;                                   // why, for the command line
  xl::OpenFailure failure = xl::OpenFailure::Unknown;  // the kind of that reason, for the window
  std::shared_ptr<FindHits> hits;  // the cells of the run's find, when the book was read ahead for one
};

// How a workbook is read. formulas: the book keeps its cells' formulas, for the workbook window; a search never asks
// for them, and its read then reads and keeps no formula.
struct OpenOptions {
  bool formulas = false;
};

// Reads a whole workbook. Never throws; a file that cannot be read gives its reason.
OpenResult OpenBook(const std::filesystem::path& path, const Limits& limits = Limits{},
                    const OpenOptions& options = OpenOptions{});
// The same of a file opened already (so that it is opened once, however it is read).
OpenResult OpenBook(const InputFile& in, const Limits& limits = Limits{}, const OpenOptions& options = OpenOptions{});
OpenResult OpenBookBytes(ByteView bytes, const Limits& limits = Limits{}, const OpenOptions& options = OpenOptions{});

}  // namespace tavrin::engine
