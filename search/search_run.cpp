#include "search_run.h"

#include <chrono>
#include <exception>
#include <optional>
#include <string>

#include "columns.h"
#include "folder_tree.h"

namespace tavrin {

uint32_t SteadyTickClock::Milliseconds() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void Command1Click(ModuleState& state) { state.gStop = 1; }

int64_t SpanMilliseconds(const Text& span) {
  int64_t fields[3] = {0, 0, 0};
  int count = 0;
  bool digit = false;
  for (const char16_t c : span) {
    if (c >= u'0' && c <= u'9') {
      if (count == 0) count = 1;
      fields[count - 1] = fields[count - 1] * 10 + (c - u'0');
      if (fields[count - 1] > 99) return 0;
      digit = true;
    } else if (c == u':' && digit && count < 3) {
      ++count;
      digit = false;
    } else {
      return 0;
    }
  }
  if (count < 2 || !digit) return 0;  // a time of day needs at least hours and minutes
  if (fields[0] > 23 || fields[1] > 59 || fields[2] > 59) return 0;
  return ((fields[0] * 60 + fields[1]) * 60 + fields[2]) * 1000;
}

void WaitTime(const Text& span, SearchWindow& window, TickClock& clock) {
  const int64_t total = SpanMilliseconds(span);
  const uint32_t start = clock.Milliseconds();
  if (total <= 0) return;
  while (true) {
    window.DoEvents();
    // The difference modulo 2^32 stays right across a wrap of the counter.
    const uint32_t elapsed = clock.Milliseconds() - start;
    if (elapsed >= total) {
      window.DoEvents();
      return;
    }
    window.WaitEvents(static_cast<int>(total - elapsed));
  }
}

bool ColumnRangeInOrder(const Text& first, const Text& last) {
  if (first.size() > last.size()) return false;
  if (first.size() < last.size()) return true;
  for (size_t i = 0; i < first.size(); ++i) {
    if (first[i] != last[i]) return last[i] > first[i];
  }
  return true;
}

bool IsWorkbookName(const Text& name) { return ToLower(name).find(u".xls") != Text::npos; }

Text WithSeparator(Text folder) {
  if (folder.empty() || folder.back() != kPathSep) folder.push_back(kPathSep);
  return folder;
}

void SplitFolderAndName(const Text& path, ModuleState& state) {
  const size_t sep = path.rfind(kPathSep);
  if (sep == Text::npos) return;
  state.gFileName = path.substr(sep + 1);
  state.gFolder = WithSeparator(path.substr(0, sep));
  state.gTarget = state.gFolder + state.gFileName;
}

namespace {

Text Decimal(int64_t value) {
  const std::string digits = std::to_string(value);
  return Text(digits.begin(), digits.end());
}

class Run {
 public:
  Run(SearchContext& ctx, TickClock& clock) : ctx_(ctx), w_(ctx.window), st_(ctx.state), clock_(clock) {}

  void Go() {
    struct Forget {
      TargetReadAhead* readAhead;
      ~Forget() {
        if (readAhead) readAhead->Forget();
      }
    } forget{ctx_.readAhead};
    w_.SetCommand2Enabled(false);
    ctx_.hits.Clear();
    w_.ClearDetail();
    st_.gAbort = 0;
    st_.gStop = 0;
    st_.gHit = 0;
    w_.SetLabel7(kStatusChecking);
    // Whatever escapes a workbook's own search (SearchBook) ends the run: memory short while listing the folders,
    // reading ahead or telling the failures. The hits found stay listed, and the run says once why it ended.
    try {
      const bool searched = Validate() && SearchTargets();
      ctx_.failures = nullptr;
      if (searched) {
        Complete();
      } else {
        Refuse();
      }
      // After the status line, so that the hits and their count stand behind the list.
      if (failures_) failures_->Finish();
    } catch (const std::exception& thrown) {
      ctx_.failures = nullptr;
      Ended(thrown);
    }
  }

 private:
  bool Validate() {
    const Text first = w_.GetText(TextBox::txtFstCol);
    if (!ColCheck(first, ctx_.messages)) return false;
    const Text last = w_.GetText(TextBox::txtEndCol);
    if (!ColCheck(last, ctx_.messages)) return false;
    if (!ColumnRangeInOrder(first, last)) {
      ctx_.messages.Error(kMsgRangeOrder);
      return false;
    }
    if (w_.GetText(TextBox::txtKensakuMoji).empty()) {
      ctx_.messages.Error(kMsgNoKeyword);
      return false;
    }
    return true;
  }

  // False for a refusal, after its message.
  bool SearchTargets() {
    st_.gFileName.clear();
    st_.gFolder.clear();
    if (w_.Checked(CheckBox::chkSelFdr)) return FolderMode();
    int selected = 0;
    const int count = w_.File1ListCount();
    for (int i = 0; i < count; ++i) {
      if (!w_.File1Selected(i)) continue;
      ++selected;
      st_.gFileName = w_.File1List(i);
      st_.gFolder = WithSeparator(w_.File1Path());
      st_.gTarget = st_.gFolder + st_.gFileName;
    }
    if (selected <= 1) return SingleFileMode();
    Gather(true);
    const int again = w_.File1ListCount();
    ReadAhead(again, true);
    for (int i = 0; i < again; ++i) {
      if (w_.File1Selected(i)) TargetStep(i);
    }
    return true;
  }

  // From here on, the files that cannot be searched are told through one FileFailures for the whole run.
  void Gather(bool several) {
    failures_.emplace(ctx_.messages, several);
    several_ = several;
    ctx_.failures = &*failures_;
  }

  bool FolderMode() {
    Gather(true);
    const int count = w_.File1ListCount();
    // The subfolders are walked before the first search, so that their workbooks are read ahead with the folder's.
    std::vector<FolderTreeStep> below;
    if (w_.SearchSubfolders()) {
      below = WalkFolderTree(w_.File1Path(), true, false, w_.SubfolderReader());
      // Stopped while the folders were still being listed: nothing is searched, and the status line says so.
      if (st_.gStop == 1) return true;
    }
    ReadAhead(count, false, below);
    for (int i = 0; i < count; ++i) TargetStep(i);
    for (const FolderTreeStep& step : below) {
      if (st_.gStop == 1) break;
      SubfolderStep(step);
    }
    if (!searched_) {
      ctx_.messages.Error(kMsgNoWorkbookInFolder);
      return false;
    }
    return true;
  }

  // The workbooks that the target steps will take, as they would name them. Entries are read again at each step,
  // so a list changed meanwhile only costs a read that is not used.
  void ReadAhead(int count, bool selectedOnly, const std::vector<FolderTreeStep>& below = {}) {
    if (!ctx_.readAhead) return;
    std::vector<Text> paths;
    const Text folder = WithSeparator(w_.File1Path());
    for (int i = 0; i < count; ++i) {
      if (selectedOnly && !w_.File1Selected(i)) continue;
      const Text name = w_.File1List(i);
      if (IsWorkbookName(name)) paths.push_back(folder + name);
    }
    for (const FolderTreeStep& step : below) {
      if (!step.IsError()) paths.push_back(step.folder + step.name);
    }
    if (!selectedOnly) ctx_.readAhead->FolderListed(folder, w_.SearchSubfolders(), paths);
    if (paths.size() > 1) ctx_.readAhead->Queue(paths, FindArgsOf(w_));
  }

  void TargetStep(int index) {
    st_.gFileName = w_.File1List(index);
    st_.gFolder = w_.File1Path();
    if (!IsWorkbookName(st_.gFileName)) {
      if (w_.Checked(CheckBox::chkhoukoku)) {
        failures_->Report(st_.gFileName + kMsgNotWorkbook + u"\r\n" + kMsgNotProcessed,
                          WithSeparator(st_.gFolder) + st_.gFileName, kReasonNotWorkbookName);
      }
      return;
    }
    st_.gFolder = WithSeparator(st_.gFolder);
    st_.gTarget = st_.gFolder + st_.gFileName;
    SearchBook(st_.gTarget);
    searched_ = true;
  }

  // One workbook. Memory that runs short in its search, or any other failure the application throws, ends that
  // workbook alone: it is told among the run's failures, naming the file and why, the hits it gave stand, and the
  // run goes on with the next, which may well fit (as tavrin-find goes on). The session of the workbook has closed
  // down on the way out.
  void SearchBook(const Text& path) {
    try {
      if (BookSearch(path, ctx_) == BookEnd::NoSheet) noSheet_ = true;
    } catch (const std::exception& thrown) {
      const Text reason = ThrownReason(thrown);
      failures_->Report(path + u"\r\n" + reason, path, reason);
    }
  }

  // A workbook of a subfolder, or a subfolder that could not be read: that is said, naming the folder, and the
  // run goes on with the rest.
  void SubfolderStep(const FolderTreeStep& step) {
    if (step.IsError()) {
      // Among the run's other failures, so that the box offers to show no more and the list at the end holds it.
      const Text reason = FromUtf8(step.error.message());
      failures_->Report(step.folder + kMsgFolderUnreadable + reason, step.folder, reason);
      return;
    }
    st_.gFolder = step.folder;
    st_.gFileName = step.name;
    st_.gTarget = st_.gFolder + st_.gFileName;
    SearchBook(st_.gTarget);
    searched_ = true;
  }

  bool SingleFileMode() {
    const Text box = w_.GetText(TextBox::txtTfile);
    const Text path = Trim(box);
    if (path.empty()) {
      ctx_.messages.Error(kMsgNoPath);
      return false;
    }
    if (!st_.gTarget.empty() && st_.gTarget != box && !ctx_.messages.Question(kMsgConfirmPath)) return false;
    w_.SetText(TextBox::txtTfile, path);
    if (!IsWorkbookName(path)) {
      ctx_.messages.Error(path + kMsgNotWorkbook);
      return false;
    }
    SplitFolderAndName(path, st_);
    Gather(false);
    SearchBook(path);
    return true;
  }

  void Complete() {
    // A run of several files tells its hits whatever files failed on the way, since each failure had its box (or
    // its line in the list); a single file that failed, or a sheet list without a choice, leaves the line empty.
    const bool failedFilesOnly = several_ && !noSheet_;
    if (st_.gAbort == 1 && !failedFilesOnly) {
      w_.SetLabel7(Text());
    } else {
      WaitTime(kWaitSpan, w_, clock_);
      w_.SetLabel7(Decimal(st_.gHit) + kStatusHitsSuffix);
      w_.FocusList1();
    }
    if (st_.gStop == 1) {
      w_.SetLabel7(kStatusStopped);
      w_.FocusTxtKensakuMoji();
    }
    w_.SetCommand2Enabled(true);
  }

  void Refuse() {
    w_.SetLabel7(Text());
    w_.SetCommand2Enabled(true);
  }

  // The run could not go on. Its one message is the last thing it tries: with no memory even for that box, the
  // window is still left usable.
  void Ended(const std::exception& thrown) {
    try {
      Refuse();
      Text message = kMsgRunOutOfMemory;
      if (!IsOutOfMemory(thrown)) {
        message = kMsgRunFailed;
        if (const char* what = thrown.what(); what && *what) message += u"（" + FromUtf8(what) + u"）";
      }
      ctx_.messages.Error(message);
      // The failures met before, which the user asked to see together, are not lost with the run.
      if (failures_) failures_->Finish();
    } catch (const std::exception&) {
      w_.SetCommand2Enabled(true);
    }
  }

  SearchContext& ctx_;
  SearchWindow& w_;
  ModuleState& st_;
  TickClock& clock_;
  std::optional<FileFailures> failures_;
  bool several_ = false;
  bool noSheet_ = false;
  bool searched_ = false;
};

}  // namespace

void Command2Click(SearchContext& ctx, TickClock& clock) { Run(ctx, clock).Go(); }

}  // namespace tavrin
