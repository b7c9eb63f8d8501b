#include "cli/console_run.h"

#include <unicode/uchar.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>

#include "cli/catalogue.h"
#include "cli/formats.h"
#include "search/book_search.h"
#include "search/columns.h"
#include "search/folder_listing.h"
#include "search/search_run.h"
#include "search/version.h"

#ifdef _WIN32
#include <io.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace tavrin::cli {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Everything written to stderr goes through here, so that it keeps its place among the hits (stdout is flushed
// first) and never lands in the middle of the progress line.
class Reporter {
 public:
  Reporter(const Console& console, bool quiet) : c_(console), quiet_(quiet), progress_(console.progress && !quiet) {}

  // A message about one file or folder; --quiet leaves it out.
  void About(const std::string& path, const std::string& what) {
    if (!quiet_) Say(path + ": " + what);
  }
  // A message about the run as a whole.
  void Say(const std::string& text) {
    std::fflush(c_.out);
    ClearProgress();
    std::fprintf(c_.err, "tavrin-find: %s\n", text.c_str());
    std::fflush(c_.err);
  }

  // Before a hit is written where the progress line stands.
  void BeforeHit() {
    if (c_.outIsTerminal) ClearProgress();
  }

  void Progress(size_t searched, size_t total, size_t hits, const Text& current, bool throttled) {
    if (!progress_) return;
    const Clock::time_point now = Clock::now();
    // Within a workbook, at most ten redraws a second: each hit on a terminal would otherwise redraw it.
    if (throttled && now - drawn_ < std::chrono::milliseconds(100)) return;
    drawn_ = now;
    const std::string line = ProgressLine(searched, total, hits, current, c_.columns);
    std::fprintf(c_.err, "\r%s\x1b[K", line.c_str());
    std::fflush(c_.err);
    shown_ = true;
  }

  void ClearProgress() {
    if (!shown_) return;
    std::fputs("\r\x1b[K", c_.err);
    std::fflush(c_.err);
    shown_ = false;
  }

 private:
  const Console& c_;
  bool quiet_, progress_;
  bool shown_ = false;
  Clock::time_point drawn_{};
};

// Where the run stands, for the progress line that the window's event points redraw.
struct RunProgress {
  size_t searched = 0, total = 0, hits = 0;
  Text current;
};

// The window's controls as the options set them. There is no one to press stop; the event points only keep the
// progress line going.
class ConsoleWindow final : public SearchWindow {
 public:
  ConsoleWindow(const Options& o, Reporter& reporter, RunProgress& progress)
      : o_(o), reporter_(reporter), progress_(progress) {}
  Text GetText(TextBox box) override {
    switch (box) {
      case TextBox::txtKensakuMoji: return o_.keyword;
      case TextBox::txtKensakuSub: return o_.sub;
      case TextBox::txtFstCol: return o_.from;
      case TextBox::txtEndCol: return o_.to;
      case TextBox::txtTfile: return Text();
    }
    return Text();
  }
  void SetText(TextBox, const Text&) override {}
  bool chkHantei(int index) override { return index >= 0 && index < 4 && o_.hantei[index]; }
  bool Checked(CheckBox) override { return false; }
  int File1ListCount() override { return 0; }
  Text File1List(int) override { return Text(); }
  bool File1Selected(int) override { return false; }
  Text File1Path() override { return Text(); }
  int List3ListCount() override { return static_cast<int>(o_.sheets.size()); }
  Text List3List(int index) override { return o_.sheets.at(index); }
  bool List3Selected(int) override { return true; }
  void SetLabel7(const Text&) override {}
  void Refresh() override {}
  void SetCommand2Enabled(bool) override {}
  void FocusList1() override {}
  void FocusTxtKensakuMoji() override {}
  void ClearDetail() override {}
  void DoEvents() override {
    reporter_.Progress(progress_.searched, progress_.total, progress_.hits, progress_.current, true);
  }
  void WaitEvents(int) override {}

 private:
  const Options& o_;
  Reporter& reporter_;
  RunProgress& progress_;
};

// A workbook that cannot be opened is named with the engine's reason; the run's checks speak the window's words.
class ConsoleMessages final : public MessageService {
 public:
  ConsoleMessages(const ModuleState& state, Engine& engine, Reporter& reporter)
      : state_(state), engine_(engine), reporter_(reporter) {}
  void Error(const Text& text) override {
    failed = true;
    if (text == kMsgNoFile) {
      reporter_.About(ToUtf8(state_.gTarget), TranslateReason(engine_.LastOpenError()));
    } else {
      reporter_.Say(WindowMessage(text));
    }
  }
  bool Question(const Text& text) override {
    reporter_.Say(WindowMessage(text));
    return false;
  }
  bool failed = false;

 private:
  const ModuleState& state_;
  Engine& engine_;
  Reporter& reporter_;
};

// Each hit goes into stdout's buffer as it is found; the run flushes after each workbook.
class PrintingSink final : public HitSink {
 public:
  PrintingSink(Format format, const Console& console, Reporter& reporter, RunProgress& progress)
      : formatter_(format), console_(console), reporter_(reporter), progress_(progress) {}
  void AddHit(const Text& text, int32_t column, int32_t row, const Text& sheet) override {
    line_.clear();
    formatter_.Hit(sheet, column, row, text, line_);
    reporter_.BeforeHit();
    std::fwrite(line_.data(), 1, line_.size(), console_.out);
    ++progress_.hits;
  }
  void Clear() override {}
  void BeginBook(const Text& path) { formatter_.BeginBook(path); }

 private:
  HitFormatter formatter_;
  const Console& console_;
  Reporter& reporter_;
  RunProgress& progress_;
  std::string line_;
};

// The application as the engine gives it, noting the worksheet names of every workbook opened, so that a --sheet
// name that none of them has can be told from a search without hits.
class NamingApplication final : public xl::Application {
 public:
  NamingApplication(std::unique_ptr<xl::Application> inner, std::set<Text>& names, bool& opened)
      : inner_(std::move(inner)), names_(names), opened_(opened) {}
  xl::Workbooks* GetWorkbooks() override { return inner_->GetWorkbooks(); }
  std::vector<std::unique_ptr<xl::Worksheet>> Worksheets() override {
    std::vector<std::unique_ptr<xl::Worksheet>> sheets = inner_->Worksheets();
    opened_ = true;
    for (const auto& sheet : sheets) {
      if (sheet) names_.insert(sheet->Name());
    }
    return sheets;
  }
  bool SetVisible(bool visible) override { return inner_->SetVisible(visible); }
  bool Quit() override { return inner_->Quit(); }

 private:
  std::unique_ptr<xl::Application> inner_;
  std::set<Text>& names_;
  bool& opened_;
};

class NamingFactory final : public xl::ApplicationFactory {
 public:
  explicit NamingFactory(xl::ApplicationFactory& inner) : inner_(inner) {}
  std::unique_ptr<xl::Application> Create() override {
    std::unique_ptr<xl::Application> app = inner_.Create();
    if (!app) return nullptr;
    return std::make_unique<NamingApplication>(std::move(app), names, opened);
  }
  std::set<Text> names;
  bool opened = false;

 private:
  xl::ApplicationFactory& inner_;
};

// One step of the run in its order: a workbook to search, or a message about a folder, which is written where
// the folder's workbooks would have been.
struct Item {
  Text folder, name;  // the target as the run sets it: folder (with the separator) and file name
  std::string message;
  std::string about;  // the path the message is about
  bool IsMessage() const { return !about.empty(); }
  Text Path() const { return folder + name; }
};

Text WithSeparator(Text folder) {
  if (!folder.empty() && folder.back() != kPathSep) folder.push_back(kPathSep);
  return folder;
}

void FolderError(const Text& folder, const std::error_code& ec, std::vector<Item>& out) {
  out.push_back({Text(), Text(), std::string(Tr("cannot read the folder")) + ": " + ec.message(), ToUtf8(folder)});
}

// The workbooks directly in a folder in the window's file list order, then (with -r) each subfolder's in the same
// order. A folder that cannot be read, also part-way, is reported and the run goes on.
void CollectFolder(const Text& folder, bool recursive, std::vector<Item>& out) {
  std::error_code ec;
  const std::vector<Text> files = ListFolderFiles(folder, ec);
  if (ec) FolderError(folder, ec, out);
  const Text base = WithSeparator(folder);
  for (const Text& name : files) {
    if (IsWorkbookName(name)) out.push_back({base, name, {}, {}});
  }
  if (!recursive) return;
  const bool reported = static_cast<bool>(ec);
  const std::vector<Text> folders = ListSubfolders(folder, ec);
  if (ec && !reported) FolderError(folder, ec, out);
  for (const Text& sub : folders) CollectFolder(base + sub, recursive, out);
}

std::vector<Item> CollectItems(const Options& o) {
  std::vector<Item> items;
  for (const std::string& arg : o.paths) {
    std::error_code ec;
    const Text path = FromUtf8(arg);
    if (fs::is_directory(fs::path(arg), ec)) {
      const size_t before = items.size();
      CollectFolder(path, o.recursive, items);
      // As in the window's folder mode, a folder that gives no workbook is an error, not a search without hits;
      // one that could not be read has already said so.
      if (items.size() == before) items.push_back({Text(), Text(), WindowMessage(kMsgNoWorkbookInFolder), arg});
      continue;
    }
    // A file named on the command line is searched whatever its name; a missing one fails at its open.
    const size_t sep = path.rfind(kPathSep);
    if (sep == Text::npos) items.push_back({Text(), path, {}, {}});
    else items.push_back({path.substr(0, sep + 1), path.substr(sep + 1), {}, {}});
  }
  return items;
}

int DisplayWidth(char32_t c) {
  const int eaw = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_EAST_ASIAN_WIDTH);
  if (eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH) return 2;
  if (u_getCombiningClass(static_cast<UChar32>(c)) != 0) return 0;
  return 1;
}

int DisplayWidth(const std::u32string& s) {
  int w = 0;
  for (const char32_t c : s) w += DisplayWidth(c);
  return w;
}

std::u32string Utf32(const Text& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    UChar32 c;
    U16_NEXT(text.data(), i, text.size(), c);
    out.push_back(static_cast<char32_t>(c));
  }
  return out;
}

std::string Utf8(const std::u32string& s) {
  Text t;
  for (const char32_t c : s) AppendCodePoint(t, c);
  return ToUtf8(t);
}

}  // namespace

std::string ProgressLine(size_t searched, size_t total, size_t hits, const Text& current, int columns) {
  const std::string head = Subst(Tr("%s/%s workbooks, %s hits: "),
                                 {std::to_string(searched), std::to_string(total), std::to_string(hits)});
  // The path is the user's text: a control character in it must not move the cursor.
  std::u32string path;
  for (const char32_t c : Utf32(current)) path.push_back(c < 0x20 || c == 0x7F ? U'?' : c);
  // The last column stays free: writing into it makes some terminals wrap the line.
  const int room = columns - 1 - DisplayWidth(Utf32(FromUtf8(head)));
  if (room <= 0) return head.substr(0, std::max(columns - 1, 0));
  if (DisplayWidth(path) <= room) return head + Utf8(path);
  // Leave out the start of the path: the file name at its end tells most.
  std::u32string tail;
  int width = 1;  // for the leading ellipsis
  for (size_t i = path.size(); i-- > 0;) {
    const int w = DisplayWidth(path[i]);
    if (width + w > room) break;
    width += w;
    tail.insert(tail.begin(), path[i]);
  }
  return head + "\xE2\x80\xA6" + Utf8(tail);
}

Console ProcessConsole() {
  Console c;
#ifdef _WIN32
  c.outIsTerminal = _isatty(_fileno(stdout)) != 0;
  c.progress = _isatty(_fileno(stderr)) != 0;
#else
  c.outIsTerminal = isatty(STDOUT_FILENO) == 1;
  c.progress = isatty(STDERR_FILENO) == 1;
  winsize ws{};
  if (c.progress && ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) c.columns = ws.ws_col;
#endif
  static char buffer[1 << 20];
  if (c.outIsTerminal) std::setvbuf(stdout, nullptr, _IOLBF, 0);
  else std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  return c;
}

int RunSearch(const Options& o, Engine& engine, const Console& console) {
  Reporter reporter(console, o.quiet);
  RunProgress progress;
  NamingFactory factory(engine.Factory());
  ModuleState state;
  ConsoleWindow window(o, reporter, progress);
  ConsoleMessages messages(state, engine, reporter);
  PrintingSink sink(o.format, console, reporter, progress);
  SearchContext ctx{factory, window, messages, state, sink};

  // The run's own checks, with its messages.
  if (!ColCheck(o.from, messages) || !ColCheck(o.to, messages)) return 2;
  if (!ColumnRangeInOrder(o.from, o.to)) {
    messages.Error(kMsgRangeOrder);
    return 2;
  }
  if (o.keyword.empty()) {
    messages.Error(kMsgNoKeyword);
    return 2;
  }

  bool failed = false;
  const std::vector<Item> items = CollectItems(o);
  std::vector<std::string> paths;
  for (const Item& item : items) {
    if (!item.IsMessage()) paths.push_back(ToUtf8(item.Path()));
  }
  progress.total = paths.size();
  engine.ReadAhead(paths, FindArgsOf(window));

  const std::string header = HitFormatter(o.format).Header();
  std::fwrite(header.data(), 1, header.size(), console.out);
  for (const Item& item : items) {
    if (item.IsMessage()) {
      reporter.About(item.about, item.message);
      failed = true;
      continue;
    }
    state.gFolder = item.folder;
    state.gFileName = item.name;
    state.gTarget = item.Path();
    progress.current = state.gTarget;
    reporter.Progress(progress.searched, progress.total, progress.hits, progress.current, false);
    sink.BeginBook(state.gTarget);
    BookSearch(state.gTarget, ctx);
    ++progress.searched;
    // Each workbook's hits leave as soon as it is searched, also into a pipe.
    if (std::fflush(console.out) != 0 || std::ferror(console.out)) {
      // A full disk or a closed reader: the rest of the run could only be lost, so it ends here.
      reporter.Say(Tr("cannot write the output"));
      return 2;
    }
  }
  reporter.ClearProgress();

  if (factory.opened) {
    for (const Text& sheet : o.sheets) {
      if (factory.names.count(sheet)) continue;
      reporter.Say(Subst(Tr("no searched workbook has a worksheet named %s"), {ToUtf8(sheet)}));
      failed = true;
    }
  }
  if (std::fflush(console.out) != 0 || std::ferror(console.out)) {
    reporter.Say(Tr("cannot write the output"));
    return 2;
  }
  if (failed || messages.failed) return 2;
  return progress.hits > 0 ? 0 : 1;
}

int FindMain(const std::vector<std::string>& args, Engine& engine, const Console& console) {
  const Parsed parsed = ParseOptions(args);
  switch (parsed.action) {
    case Action::Help: {
      const std::string help = HelpText();
      std::fwrite(help.data(), 1, help.size(), console.out);
      return std::fflush(console.out) == 0 ? 0 : 2;
    }
    case Action::Version:
      std::fprintf(console.out, "tavrin-find %s\n", ToUtf8(kVersionText).c_str());
      return std::fflush(console.out) == 0 ? 0 : 2;
    case Action::UsageError:
      std::fflush(console.out);
      std::fprintf(console.err, "tavrin-find: %s\n%s", parsed.error.c_str(), UsageText().c_str());
      std::fflush(console.err);
      return 2;
    case Action::Search: break;
  }
  return RunSearch(parsed.options, engine, console);
}

}  // namespace tavrin::cli
