#include "cli/console_run.h"

#include <memory>
#include <new>
#include <set>

#include "base/native_path.h"
#include "cli/catalogue.h"
#include "cli/formats.h"
#include "cli/targets.h"
#include "search/book_search.h"
#include "search/columns.h"
#include "search/search_run.h"
#include "search/version.h"

namespace tavrin::cli {

namespace {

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
  bool chkHantei(Hantei option) override { return HanteiOf(o_, option); }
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
  void AddHit(TextView text, int32_t column, int32_t row, const Text& sheet) override {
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
// name that none of them has can be told from a search without hits. Without --sheet names are not kept: nothing
// asks for them, and copying every sheet's name into the set was a part of each workbook's time on the run's thread.
class NamingApplication final : public xl::Application {
 public:
  NamingApplication(std::unique_ptr<xl::Application> inner, std::set<Text>* names, bool& opened)
      : inner_(std::move(inner)), names_(names), opened_(opened) {}
  xl::Workbooks* GetWorkbooks() override { return inner_->GetWorkbooks(); }
  std::vector<std::unique_ptr<xl::Worksheet>> Worksheets() override {
    std::vector<std::unique_ptr<xl::Worksheet>> sheets = inner_->Worksheets();
    opened_ = true;
    if (names_ == nullptr) return sheets;
    for (const auto& sheet : sheets) {
      if (sheet) names_->insert(sheet->Name());
    }
    return sheets;
  }
  bool SetVisible(bool visible) override { return inner_->SetVisible(visible); }
  bool Quit() override { return inner_->Quit(); }

 private:
  std::unique_ptr<xl::Application> inner_;
  std::set<Text>* names_;  // null: not kept
  bool& opened_;
};

class NamingFactory final : public xl::ApplicationFactory {
 public:
  NamingFactory(xl::ApplicationFactory& inner, bool keepNames) : inner_(inner), keepNames_(keepNames) {}
  std::unique_ptr<xl::Application> Create() override {
    std::unique_ptr<xl::Application> app = inner_.Create();
    if (!app) return nullptr;
    return std::make_unique<NamingApplication>(std::move(app), keepNames_ ? &names : nullptr, opened);
  }
  std::set<Text> names;
  bool opened = false;

 private:
  xl::ApplicationFactory& inner_;
  bool keepNames_;
};

// The run's own checks, with its messages; false after a refusal.
bool ConditionsHold(const Options& o, ConsoleMessages& messages) {
  if (!ColCheck(o.from, messages) || !ColCheck(o.to, messages)) return false;
  if (!ColumnRangeInOrder(o.from, o.to)) {
    messages.Error(kMsgRangeOrder);
    return false;
  }
  if (o.keyword.empty()) {
    messages.Error(kMsgNoKeyword);
    return false;
  }
  return true;
}

// One workbook's step: the target set as the window's run sets it, the progress line, the search. False when the
// memory ran short in the search (the reading of a book says so through its open's reason): the workbook is named
// with it, the hits it gave stand, and the run goes on with the next, which may well fit.
bool SearchWorkbook(const Item& item, SearchContext& ctx, PrintingSink& sink, RunProgress& progress,
                    Reporter& reporter) {
  ModuleState& state = ctx.state;
  state.gFolder = item.folder;
  state.gFileName = item.name;
  state.gTarget = item.Path();
  progress.current = state.gTarget;
  reporter.Progress(progress.searched, progress.total, progress.hits, progress.current, false);
  sink.BeginBook(state.gTarget);
  bool whole = true;
  try {
    BookSearch(state.gTarget, ctx);
  } catch (const std::bad_alloc&) {
    reporter.About(ToUtf8(state.gTarget), Tr("out of memory"));
    whole = false;
  }
  ++progress.searched;
  return whole;
}

// A workbook read past its damage was searched as far as it could be read; the user is told so, and the run's
// status says an error, since hits may be missing.
bool ReadWhole(const Item& item, Engine& engine, Reporter& reporter) {
  const std::string damage = engine.LastOpenDamage();
  if (damage.empty()) return true;
  reporter.About(ToUtf8(item.Path()), std::string(Tr("damaged; only the cells that could be read were searched")) +
                                          ": " + TranslateReason(damage));
  return false;
}

// Flushes stdout; false, after saying so, when the output could not be written.
bool Written(const Console& console, Reporter& reporter) {
  if (std::fflush(console.out) == 0 && !std::ferror(console.out)) return true;
  reporter.Say(Tr("cannot write the output"));
  return false;
}

// Says each --sheet name that none of the opened workbooks has; false when there was one. Without a workbook
// opened, nothing is known of their worksheets and nothing is said.
bool EverySheetNameFound(const Options& o, const NamingFactory& factory, Reporter& reporter) {
  if (!factory.opened) return true;
  bool found = true;
  for (const Text& sheet : o.sheets) {
    if (factory.names.count(sheet)) continue;
    reporter.Say(Subst(Tr("no searched workbook has a worksheet named %s"), {ToUtf8(sheet)}));
    found = false;
  }
  return found;
}

}  // namespace

int RunSearch(const Options& o, Engine& engine, const Console& console) {
  Reporter reporter(console, o.quiet);
  RunProgress progress;
  ModuleState state;
  ConsoleWindow window(o, reporter, progress);
  ConsoleMessages messages(state, engine, reporter);
  if (!ConditionsHold(o, messages)) return 2;
  // The index is opened before the run takes the engine's factory, which it then answers through.
  if (o.index) {
    if (const std::string why = engine.UseIndex(o.indexDb, o); !why.empty()) {
      if (!o.indexFallback) {
        reporter.Say(TranslateReason(why));
        return 2;
      }
      // Asked for: the search goes on as a scan, and says that it does.
      reporter.Say(TranslateReason(why) + Tr("; searching the files without the index"));
    }
  }
  NamingFactory factory(engine.Factory(), !o.sheets.empty());
  PrintingSink sink(o.format, console, reporter, progress);
  SearchContext ctx{factory, window, messages, state, sink};

  bool failed = false;
  const std::vector<Item> items = CollectItems(o.paths, o.recursive);
  std::vector<std::string> paths;
  for (const Item& item : items) {
    if (!item.IsMessage()) paths.push_back(NativePathOf(item.Path()));
  }
  progress.total = paths.size();
  engine.ReadAhead(paths, FindArgsOf(window));

  const std::string header = HitFormatter(o.format).Header();
  std::fwrite(header.data(), 1, header.size(), console.out);
  size_t at = 0;  // the item's place in paths
  for (const Item& item : items) {
    if (item.IsMessage()) {
      reporter.About(item.about, item.message);
      failed = true;
      continue;
    }
    // A workbook the index knows to hold no hit is passed over: its sheets' names still count for --sheet.
    const std::string& native = paths[at++];
    bool passed = false;
    if (o.sheets.empty()) {
      passed = engine.PassesOver(native);
    } else if (const auto names = engine.PassedOver(native)) {
      factory.names.insert(names->begin(), names->end());
      passed = true;
    }
    if (passed) {
      factory.opened = true;
      ++progress.searched;
      continue;
    }
    if (!SearchWorkbook(item, ctx, sink, progress, reporter) || !ReadWhole(item, engine, reporter)) failed = true;
    // Each workbook's hits leave as soon as it is searched, also into a pipe. A full disk or a closed reader: the
    // rest of the run could only be lost, so it ends here.
    if (!Written(console, reporter)) return 2;
  }
  reporter.ClearProgress();

  if (!EverySheetNameFound(o, factory, reporter)) failed = true;
  if (!Written(console, reporter)) return 2;
  if (failed || messages.failed) return 2;
  return progress.hits > 0 ? 0 : 1;
}

int FindMain(const std::vector<std::string>& args, Engine& engine, const Console& console) {
  const Parsed parsed = ParseOptions(args);
  switch (parsed.action) {
    case Action::Help: {
      const std::string help = HelpText();
      std::fwrite(help.data(), 1, help.size(), console.out);
      Reporter reporter(console, false);
      return Written(console, reporter) ? 0 : 2;
    }
    case Action::Version: {
      std::fprintf(console.out, "tavrin-find %s\n", ToUtf8(kVersionText).c_str());
      Reporter reporter(console, false);
      return Written(console, reporter) ? 0 : 2;
    }
    case Action::UsageError:
      std::fflush(console.out);
      std::fprintf(console.err, "tavrin-find: %s\n%s", parsed.error.c_str(), UsageText().c_str());
      std::fflush(console.err);
      return 2;
    case Action::Search: break;
  }
  // Memory short outside any one workbook (listing the folders, starting the run): the run cannot go on.
  try {
    return RunSearch(parsed.options, engine, console);
  } catch (const std::bad_alloc&) {
    std::fflush(console.out);
    std::fprintf(console.err, "tavrin-find: %s\n", Tr("out of memory"));
    std::fflush(console.err);
    return 2;
  }
}

}  // namespace tavrin::cli
