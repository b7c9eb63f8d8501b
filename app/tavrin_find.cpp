// tavrin-find: the engine and the search on the command line, for scripting and for benchmarks.
//
//   tavrin-find --cells FILE      every non-empty cell of every worksheet, as the engine sees it
//   tavrin-find [--sub TEXT] [--from COL] [--to COL] [--exact] [--case] [--width] [--trim] [--sheet NAME]...
//               [-r] KEYWORD PATH...
//                                 the window's search: one line PATH, SHEET, COLUMN, ROW, TEXT per hit
//
// The second form drives the window's own BookSearch through a console window and a printing sink, so that its
// hits are the window's by construction, in the order the window would list them.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/book_cache.h"
#include "engine/engine_application.h"
#include "engine/model/cell_dump.h"
#include "engine/open_book.h"
#include "search/book_search.h"
#include "search/columns.h"
#include "search/folder_listing.h"
#include "search/search_run.h"

namespace {

namespace fs = std::filesystem;
using tavrin::CheckBox;
using tavrin::Text;
using tavrin::TextBox;

constexpr const char kUsage[] =
    "usage: tavrin-find --cells FILE\n"
    "       tavrin-find [--sub TEXT] [--from COL] [--to COL] [--exact] [--case] [--width] [--trim]\n"
    "                   [--sheet NAME]... [-r] [--] KEYWORD PATH...\n";

int Usage(const char* why = nullptr) {
  if (why) std::fprintf(stderr, "tavrin-find: %s\n", why);
  std::fputs(kUsage, stderr);
  return 2;
}

int DumpCells(const char* path) {
  const tavrin::engine::OpenResult opened = tavrin::engine::OpenBook(path);
  if (!opened.book) {
    std::fprintf(stderr, "tavrin-find: %s: %s\n", path, opened.error.c_str());
    return 2;
  }
  const std::string dump = tavrin::engine::DumpCells(*opened.book);
  std::fwrite(dump.data(), 1, dump.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 2;
}

struct Options {
  Text keyword, sub, from = u"A", to = u"IV";
  bool hantei[4] = {false, false, false, false};  // exact, case, width, trim: the window's chkHantei(0..3)
  std::vector<Text> sheets;
  bool recursive = false;
  std::vector<std::string> paths;
};

// Nullptr on success, else what was wrong.
const char* Parse(int argc, char** argv, Options& o) {
  bool keywordSeen = false, optionsDone = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](Text& out) {
      if (i + 1 >= argc) return false;
      out = tavrin::FromUtf8(argv[++i]);
      return true;
    };
    if (!optionsDone && a.size() > 1 && a[0] == '-') {
      Text sheet;
      if (a == "--") optionsDone = true;
      else if (a == "--sub") { if (!value(o.sub)) return "--sub needs a value"; }
      else if (a == "--from") { if (!value(o.from)) return "--from needs a value"; }
      else if (a == "--to") { if (!value(o.to)) return "--to needs a value"; }
      else if (a == "--sheet") { if (!value(sheet)) return "--sheet needs a value"; o.sheets.push_back(sheet); }
      else if (a == "--exact") o.hantei[0] = true;
      else if (a == "--case") o.hantei[1] = true;
      else if (a == "--width") o.hantei[2] = true;
      else if (a == "--trim") o.hantei[3] = true;
      else if (a == "-r") o.recursive = true;
      else return "unknown option";
      continue;
    }
    if (!keywordSeen) {
      o.keyword = tavrin::FromUtf8(a);
      keywordSeen = true;
    } else {
      o.paths.push_back(a);
    }
  }
  if (!keywordSeen || o.paths.empty()) return "a keyword and at least one path are needed";
  // The window empties and disables the sub keywords while exact match is checked.
  if (o.hantei[0] && !o.sub.empty()) return "--sub cannot be used with --exact";
  return nullptr;
}

void PrintMessage(const Text& text) {
  // The window's messages break lines with CR LF; a terminal wants LF alone.
  std::string line;
  for (const char c : tavrin::ToUtf8(text)) {
    if (c != '\r') line.push_back(c);
  }
  std::fprintf(stderr, "tavrin-find: %s\n", line.c_str());
}

// The window's controls as the options set them. There is no one to press stop, so events are nothing to do.
class ConsoleWindow final : public tavrin::SearchWindow {
 public:
  explicit ConsoleWindow(const Options& o) : o_(o) {}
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
  void DoEvents() override {}
  void WaitEvents(int) override {}

 private:
  const Options& o_;
};

// Messages go to stderr; a workbook that cannot be opened is named with the engine's reason.
class ConsoleMessages final : public tavrin::MessageService {
 public:
  ConsoleMessages(const tavrin::ModuleState& state, const tavrin::engine::EngineFactory& factory)
      : state_(state), factory_(factory) {}
  void Error(const Text& text) override {
    failed = true;
    if (text == tavrin::kMsgNoFile) {
      std::fprintf(stderr, "tavrin-find: %s: %s\n", tavrin::ToUtf8(state_.gTarget).c_str(),
                   factory_.LastOpenError().c_str());
    } else {
      PrintMessage(text);
    }
  }
  bool Question(const Text& text) override {
    PrintMessage(text);
    return false;
  }
  bool failed = false;

 private:
  const tavrin::ModuleState& state_;
  const tavrin::engine::EngineFactory& factory_;
};

// One line per hit, in the order the search pushes them.
class PrintingSink final : public tavrin::HitSink {
 public:
  explicit PrintingSink(const tavrin::ModuleState& state) : state_(state) {}
  void AddHit(const Text& text, int32_t column, int32_t row, const Text& sheet) override {
    using tavrin::engine::EscapeField;
    line_ = EscapeField(state_.gTarget);
    line_ += '\t';
    line_ += EscapeField(sheet);
    line_ += '\t';
    line_ += std::to_string(column);
    line_ += '\t';
    line_ += std::to_string(row);
    line_ += '\t';
    line_ += EscapeField(text);
    line_ += '\n';
    std::fwrite(line_.data(), 1, line_.size(), stdout);
    ++count;
  }
  void Clear() override {}
  size_t count = 0;

 private:
  const tavrin::ModuleState& state_;
  std::string line_;
};

// A target as the run sets it: folder (with the separator), file name, and their join.
struct Target {
  Text folder, name;
  Text Path() const { return folder + name; }
};

Text WithSeparator(Text folder) {
  if (!folder.empty() && folder.back() != tavrin::kPathSep) folder.push_back(tavrin::kPathSep);
  return folder;
}

// The workbooks directly in a folder in the window's file list order, then (with -r) each subfolder's in the same
// order. A folder that cannot be read, also part-way, is reported and the run goes on.
void CollectFolder(const Text& folder, bool recursive, std::vector<Target>& out, bool& failed) {
  std::error_code ec;
  const std::vector<Text> files = tavrin::ListFolderFiles(folder, ec);
  if (ec) {
    std::fprintf(stderr, "tavrin-find: %s: %s\n", tavrin::ToUtf8(folder).c_str(), ec.message().c_str());
    failed = true;
  }
  const Text base = WithSeparator(folder);
  for (const Text& name : files) {
    if (tavrin::IsWorkbookName(name)) out.push_back({base, name});
  }
  if (!recursive) return;
  const bool reported = static_cast<bool>(ec);
  const std::vector<Text> folders = tavrin::ListSubfolders(folder, ec);
  if (ec && !reported) {
    std::fprintf(stderr, "tavrin-find: %s: %s\n", tavrin::ToUtf8(folder).c_str(), ec.message().c_str());
    failed = true;
  }
  for (const Text& sub : folders) CollectFolder(base + sub, recursive, out, failed);
}

std::vector<Target> CollectTargets(const Options& o, bool& failed) {
  std::vector<Target> targets;
  for (const std::string& arg : o.paths) {
    std::error_code ec;
    const Text path = tavrin::FromUtf8(arg);
    if (fs::is_directory(fs::path(arg), ec)) {
      CollectFolder(path, o.recursive, targets, failed);
      continue;
    }
    // A file named on the command line is searched whatever its name; a missing one fails at its open.
    const size_t sep = path.rfind(tavrin::kPathSep);
    if (sep == Text::npos) targets.push_back({Text(), path});
    else targets.push_back({path.substr(0, sep + 1), path.substr(sep + 1)});
  }
  return targets;
}

int Search(const Options& o) {
  tavrin::engine::EngineFactory factory;
  tavrin::ModuleState state;
  ConsoleWindow window(o);
  ConsoleMessages messages(state, factory);
  PrintingSink sink(state);
  tavrin::SearchContext ctx{factory, window, messages, state, sink};

  // The run's own checks, with its messages.
  if (!tavrin::ColCheck(o.from, messages) || !tavrin::ColCheck(o.to, messages)) return 2;
  if (!tavrin::ColumnRangeInOrder(o.from, o.to)) {
    messages.Error(tavrin::kMsgRangeOrder);
    return 2;
  }
  if (o.keyword.empty()) {
    messages.Error(tavrin::kMsgNoKeyword);
    return 2;
  }

  bool failed = false;
  const std::vector<Target> targets = CollectTargets(o, failed);
  std::vector<std::string> paths;
  paths.reserve(targets.size());
  for (const Target& t : targets) paths.push_back(tavrin::ToUtf8(t.Path()));
  factory.ReadAhead(paths, tavrin::engine::ReadAheadThreads());

  for (const Target& t : targets) {
    state.gFolder = t.folder;
    state.gFileName = t.name;
    state.gTarget = t.Path();
    tavrin::BookSearch(state.gTarget, ctx);
  }
  if (std::fflush(stdout) != 0) failed = true;
  if (failed || messages.failed) return 2;
  return sink.count > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  static char buffer[1 << 20];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  if (argc == 3 && std::strcmp(argv[1], "--cells") == 0) return DumpCells(argv[2]);
  Options options;
  if (const char* why = Parse(argc, argv, options)) return Usage(why);
  return Search(options);
}
