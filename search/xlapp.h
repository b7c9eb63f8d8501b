#pragma once
// The spreadsheet application's object model, as far as the program uses it. Every workbook is opened, searched
// and shown through these calls only; the engine implements them, and tests implement them with a double.
//
// A call that fails gives an empty result (nullptr, std::nullopt or false), which its caller either tests or
// ignores, as the Windows object model's failures were handled.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/variant.h"

namespace tavrin::xl {

using tavrin::Text;
using tavrin::Variant;

// Constants of the object model, with the application's own values.
enum Direction : int { xlUp = -4162, xlDown = -4121, xlToLeft = -4159, xlToRight = -4161 };
enum FindLookIn : int { xlFormulas = -4123, xlValues = -4163 };
enum FindLookAt : int { xlWhole = 1, xlPart = 2 };
enum FindOrder : int { xlByRows = 1, xlByColumns = 2 };
enum FindDirection : int { xlNext = 1, xlPrevious = 2 };

// The named arguments of Range.Find; After is omitted, so the find starts after the range's top-left cell.
struct FindArgs {
  Text what;
  int lookIn = xlValues;
  int lookAt = xlPart;
  int searchOrder = xlByColumns;
  int searchDirection = xlNext;
  bool matchCase = false;
  bool matchByte = false;
};

class Range {
 public:
  virtual ~Range() = default;
  // Row and column of the top-left cell; 0 when it cannot be read.
  virtual int32_t Row() = 0;
  virtual int32_t Column() = 0;
  // The cell reached by jumping from this range's top-left cell in a direction, as Ctrl+arrow does.
  virtual std::unique_ptr<Range> End(Direction direction) = 0;
  // The first matching cell after the top-left cell, or nullptr when nothing matches.
  virtual std::unique_ptr<Range> Find(const FindArgs& args) = 0;
  // The next matching cell after `after` with the settings of the last Find, wrapping around.
  virtual std::unique_ptr<Range> FindNext(const Range& after) = 0;
  // Absolute A1 reference without sheet name ("$B$5"), or nullopt when it cannot be read.
  virtual std::optional<Text> Address() = 0;
  // The top-left cell's stored value.
  virtual Variant Value() = 0;
  // The text of Value() (ValueText) in `out`, whose room is used again: the search reads the text of every cell it
  // finds, and a cell store can hand it over without making a value first.
  virtual void ValueTextTo(Text& out);
  // The same text without a copy where the cell store holds it (valid while this range's workbook is open), else
  // made in scratch.
  virtual TextView ValueTextView(Text& scratch);
  virtual bool Select() = 0;
};

class Worksheet {
 public:
  virtual ~Worksheet() = default;
  virtual Text Name() = 0;
  virtual int32_t RowsCount() = 0;  // Rows.Count
  virtual std::unique_ptr<Range> Cells(int32_t row, int32_t column) = 0;
  virtual std::unique_ptr<Range> Cells(int32_t row, const Text& columnLetters) = 0;
  // Worksheet.Range(cell1, cell2): the rectangle between two cells of this sheet.
  virtual std::unique_ptr<Range> RangeOf(const Range& cell1, const Range& cell2) = 0;
  virtual bool Activate() = 0;
  // The greatest row that Cells(row, c).End(xlUp) reaches over the columns first to last; 0 when no column has a
  // cell at that row. The default asks each column as the application would; an object model that can answer it
  // from its cells at once overrides it, since the search measures every sheet so, column by column up to IV.
  virtual int32_t LastRowUp(int32_t row, int32_t firstColumn, int32_t lastColumn);
};

class Workbook {
 public:
  virtual ~Workbook() = default;
  // Workbook.Worksheets(name); nullptr when there is none of that name.
  virtual std::unique_ptr<Worksheet> Worksheets(const Text& name) = 0;
  virtual bool Close() = 0;
};

class Workbooks {
 public:
  virtual ~Workbooks() = default;
  // Workbooks.Open(Filename); nullptr when the file cannot be opened.
  virtual std::shared_ptr<Workbook> Open(const Text& filename) = 0;
};

class Application {
 public:
  virtual ~Application() = default;
  virtual Workbooks* GetWorkbooks() = 0;
  // Application.Worksheets: the worksheets of the active workbook (the one just opened) in tab order. Chart,
  // dialog and macro sheets are not worksheets.
  virtual std::vector<std::unique_ptr<Worksheet>> Worksheets() = 0;
  virtual bool SetVisible(bool visible) = 0;
  virtual bool Quit() = 0;
};

// Why a Workbooks.Open gave no workbook, so that the window can tell the user why in the user's own language.
enum class OpenFailure {
  Unknown,      // the reason is not known
  NotFound,     // no file at that path (moved, renamed or deleted)
  NotAFile,     // the path names a folder or a device
  Unreadable,   // the file exists but cannot be read (access rights, a failing disk)
  Encrypted,    // protected by a password other than the default one
  Empty,        // a file of no bytes at all (a copy or a download that never finished)
  NotWorkbook,  // the content is no workbook of any known format
  Unsupported,  // a workbook of a kind that cannot be read
  Damaged,      // a workbook whose content is broken
  TooLarge,     // beyond what the program reads: file size, cells, text or memory
};

// Stands for creating "Excel.Application": each call gives a new, hidden instance, or nullptr when none can be had.
class ApplicationFactory {
 public:
  virtual ~ApplicationFactory() = default;
  virtual std::unique_ptr<Application> Create() = 0;
  // Why the latest Workbooks.Open of an instance of this factory gave no workbook; read it right after that open.
  virtual OpenFailure LastOpenFailure() const { return OpenFailure::Unknown; }
  // Why the workbook the latest Workbooks.Open gave may lack cells of its file (damage the reader read past), in
  // the application's own words; empty when it read whole or the open failed. Read it right after that open too.
  virtual std::string LastOpenDamage() const { return std::string(); }
};

}  // namespace tavrin::xl
