#pragma once
// A test double of the spreadsheet application: workbooks of scripted cells, a find that walks a range by columns
// from after its top-left cell and wraps as the application's does, and a record of the calls that matter for the
// close-down (every object alive is counted, so a test can see that everything was released).
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "search/xlapp.h"

namespace tavrin::fake {

struct Sheet {
  explicit Sheet(Text sheetName, int32_t rowCount = 65536) : name(std::move(sheetName)), rows(rowCount) {}
  Text name;
  int32_t rows;
  std::map<std::pair<int32_t, int32_t>, Variant> cells;  // (column, row) -> value, so the map is in find order
  std::function<void()> onFind;  // runs inside every Find on this sheet: it may throw, as memory running short does

  Sheet& Put(const Text& ref, Variant v);  // ref like u"B5"
  Sheet& Put(const Text& ref, const Text& text) { return Put(ref, Variant::Str(text)); }
};

struct Book {
  std::vector<Sheet> sheets;  // worksheets in tab order (a book of chart sheets only has none)
};

// Everything the double saw, shared by every object it made.
struct Record {
  std::vector<std::string> calls;  // "Create", "Open PATH", "Quit", "Close", "Find WHAT", "Range $A$1:$C$40", ...
  std::vector<xl::FindArgs> finds;
  bool runaway = false;  // FindNext was called far more often than any test needs: a loop that never ends
  int liveApps = 0, liveBooks = 0, liveSheets = 0, liveRanges = 0;
  int Count(const std::string& call) const;
  int IndexOf(const std::string& call) const;  // first index, -1 when absent
  bool AllReleased() const { return liveApps + liveBooks + liveSheets + liveRanges == 0; }
};

class Factory final : public xl::ApplicationFactory {
 public:
  std::map<Text, Book> files;  // path -> workbook; a missing path cannot be opened
  bool createFails = false;
  bool addressFails = false;     // every Address() of a found cell gives nullopt after the first
  int findNextFailsAfter = -1;   // FindNext gives nullptr after this many calls per range (-1: never)
  int findNextSticksAfter = -1;  // FindNext gives back its `after` cell after this many calls (-1: never)
  std::function<void(const std::string&)> onCall;  // sees every recorded call as it happens
  Record record;
  std::map<Text, xl::OpenFailure> failures;  // why a path of no workbook fails to open (absent: NotFound)
  xl::OpenFailure lastFailure = xl::OpenFailure::Unknown;
  std::map<Text, std::string> damage;  // the damage a workbook's open read past (absent: read whole)
  std::string lastDamage;

  std::unique_ptr<xl::Application> Create() override;
  xl::OpenFailure LastOpenFailure() const override { return lastFailure; }
  std::string LastOpenDamage() const override { return lastDamage; }
  void Note(std::string call);
};

// "$B$5" for column 2, row 5.
Text AbsoluteAddress(int32_t row, int32_t column);
std::string Narrow(const Text& text);

}  // namespace tavrin::fake
