#pragma once
// The search of one workbook: one hidden application instance, the application's own find over the chosen columns
// of each chosen worksheet, and every found cell that passes the hit test pushed to the hit sink.
#include <functional>
#include <optional>
#include <vector>

#include "file_failures.h"
#include "hit_sink.h"
#include "messages.h"
#include "module_state.h"
#include "search_window.h"
#include "xlapp.h"

namespace tavrin {

// Reads the workbooks of a run ahead while earlier ones are searched, so that a folder is searched as fast as the
// disk and the cores allow; the search itself stays in order. The find the run will make is told too, so that the
// reader may match the cells ahead as well; a find with other settings still finds the same cells, only later.
// What was queued and never opened is forgotten at the run's end, so that a later run reads each file afresh.
class TargetReadAhead {
 public:
  virtual ~TargetReadAhead() = default;
  virtual void Queue(const std::vector<Text>& paths, const xl::FindArgs& find) = 0;
  virtual void Forget() = 0;
  // While a Workbooks.Open waits for a book still being read (on a share that stopped answering, for as long as it
  // takes), stopAsked is called every few tens of milliseconds; once it answers true the open fails at once and the
  // read is left to end on its own. An empty function waits as long as the read takes.
  virtual void WaitWith(std::function<bool()> stopAsked) { (void)stopAsked; }
  // A target of the latest Queue that the reader knows to hold no hit (and to have been read whole): its
  // worksheets' names in tab order, so that the search passes it over unopened and still meets its sheets in the
  // sheet choice. nullopt for any other path, which is opened.
  // The run searches the folder whole (with its subfolders when `recursive`), whose workbooks are `paths` as
  // listed: told before their Queue, and also when there are too few to read ahead, so that what the reader keeps
  // of files gone from the folder can go.
  virtual void FolderListed(const Text& folder, bool recursive, const std::vector<Text>& paths) {
    (void)folder, (void)recursive, (void)paths;
  }
  virtual std::optional<std::vector<Text>> PassedOver(const Text& path) {
    (void)path;
    return std::nullopt;
  }
};

// What the search of a workbook works with; all of it belongs to the window (or to the command line's run).
struct SearchContext {
  xl::ApplicationFactory& factory;
  SearchWindow& window;
  MessageService& messages;
  ModuleState& state;
  HitSink& hits;
  TargetReadAhead* readAhead = nullptr;  // optional
  // Where a workbook that cannot be opened is reported during a run of the window; without it (the command line)
  // the search says kMsgNoFile through messages and the caller asks the engine why.
  FileFailures* failures = nullptr;
};

inline constexpr char16_t kMsgNoFile[] = u"指定されたファイルが存在しません";
inline constexpr char16_t kMsgNoSheet[] = u"Sheetが指定されていません";
inline constexpr char16_t kStatusWorking[] = u"ただいま処理中です・・・";

// The worksheet's row count at which the searched range always spans whole columns (the ".xls" grid).
inline constexpr int32_t kXlsRowCount = 65536;

// The find that the search makes on each worksheet, from the window's keyword and options as they are now.
xl::FindArgs FindArgsOf(SearchWindow& window);

enum class BookEnd { Searched, NotOpened, NoSheet, Stopped };

// Searches the workbook at path. Sets state.gAbort on a workbook that cannot be opened or on a sheet list without
// a selection; returns early once state.gStop is 1 after a found cell.
BookEnd BookSearch(const Text& path, SearchContext& ctx);

}  // namespace tavrin
