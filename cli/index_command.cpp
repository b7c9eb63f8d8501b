#include "cli/index_command.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <set>

#include "base/native_path.h"
#include "cli/catalogue.h"
#include "cli/targets.h"
#include "cli/team_index.h"
#include "engine/index/index_update.h"
#include "engine/index/sqlite_store.h"
#include "engine/pgindex/open_index.h"
#include "search/version.h"

namespace tavrin::cli {

namespace {

namespace index = engine::index;

struct IndexOptions {
  std::string command;
  std::string db;
  bool recursive = false;
  bool quiet = false;
  std::vector<std::string> paths;
};

int Usage(const Console& console, const std::string& why) {
  std::fflush(console.out);
  std::fprintf(console.err, "tavrin-index: %s\n%s", why.c_str(),
               Tr("Usage: tavrin-index update [--db DB] [-r] [-q] PATH...\n"
                  "       tavrin-index status [--db DB]\n"
                  "       tavrin-index forget [--db DB] PATH...\n"
                  "Try 'tavrin-index --help' for more information.\n"));
  std::fflush(console.err);
  return 2;
}

// The update's progress line on a terminal: files read of those to read, and the latest, at most ten times a second.
class UpdateLine {
 public:
  UpdateLine(const Console& console, bool quiet) : c_(console), on_(console.progress && !quiet) {}
  void Show(const index::UpdateProgress& p) {
    if (!on_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - drawn_ < std::chrono::milliseconds(100) && p.read != p.toRead) return;
    drawn_ = now;
    std::string path = ToUtf8(TextOfNativePath(p.current));
    const size_t room = c_.columns > 30 ? static_cast<size_t>(c_.columns) - 30 : 10;
    if (path.size() > room) path = "..." + path.substr(path.size() - room);
    std::fprintf(c_.err, "\r%zu/%zu %s\x1b[K", p.read, p.toRead, path.c_str());
    std::fflush(c_.err);
    shown_ = true;
  }
  void Clear() {
    if (!shown_) return;
    std::fputs("\r\x1b[K", c_.err);
    std::fflush(c_.err);
    shown_ = false;
  }

 private:
  const Console& c_;
  bool on_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point drawn_{};
};

int Update(const IndexOptions& o, index::IndexStore& store, const Console& console) {
  // Said before any folder is listed for it.
  if (const std::string why = store.ReadOnlyReason(); !why.empty()) throw index::StoreError(why);
  Reporter reporter(console, o.quiet, "tavrin-index");
  UpdateLine line(console, o.quiet);
  bool failed = false;
  // The workbooks of the paths as a search lists them, with the same messages for a folder that cannot be read.
  std::vector<std::string> files;
  for (const Item& item : CollectItems(o.paths, o.recursive)) {
    if (item.IsMessage()) {
      reporter.About(item.about, item.message);
      failed = true;
      continue;
    }
    files.push_back(NativePathOf(item.Path()));
  }
  index::UpdateOptions options;
  options.progress = [&](const index::UpdateProgress& p) { line.Show(p); };
  options.failure = [&](const std::string& path, const std::string& error, xl::OpenFailure) {
    line.Clear();
    reporter.About(ToUtf8(TextOfNativePath(path)), TranslateReason(error));
    failed = true;
  };
  index::UpdateResult result = index::UpdateIndex(store, files, options);
  line.Clear();
  // A folder named on the line stands for what it holds now: the entries of files gone from it are dropped.
  std::set<std::string> present;
  for (const std::string& f : files) present.insert(index::IndexKey(f));
  for (const std::string& p : o.paths) {
    std::error_code ec;
    if (std::filesystem::is_directory(std::filesystem::path(p), ec)) index::ForgetGone(store, p, o.recursive, present);
  }
  if (!o.quiet) {
    std::fprintf(console.out, "%s\n",
                 Subst(Tr("%s workbooks up to date, %s read and stored"),
                       {std::to_string(result.fresh), std::to_string(result.stored)})
                     .c_str());
  }
  return failed ? 2 : 0;
}

std::string Time(int64_t ns) {
  const std::time_t t = static_cast<std::time_t>(ns / 1'000'000'000);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

int Status(index::IndexStore& store, const Console& console) {
  const index::IndexStatus s = store.Status();
  std::fprintf(console.out, "%s: %s\n", Tr("index"), s.location.c_str());
  std::fprintf(console.out, "%s: %llu\n", Tr("workbooks"), static_cast<unsigned long long>(s.workbooks));
  std::fprintf(console.out, "%s: %llu\n", Tr("unreadable workbooks"), static_cast<unsigned long long>(s.failed));
  std::fprintf(console.out, "%s: %llu\n", Tr("sheets"), static_cast<unsigned long long>(s.sheets));
  std::fprintf(console.out, "%s: %llu\n", Tr("cells"), static_cast<unsigned long long>(s.cells));
  std::fprintf(console.out, "%s: %llu\n", Tr("workbook bytes"), static_cast<unsigned long long>(s.workbookBytes));
  std::fprintf(console.out, "%s: %llu\n", Tr("index bytes"), static_cast<unsigned long long>(s.storeBytes));
  std::fprintf(console.out, "%s: %s\n", Tr("oldest entry"), s.workbooks ? Time(s.oldestNs).c_str() : "-");
  return 0;
}

int Forget(const IndexOptions& o, index::IndexStore& store, const Console& console) {
  if (const std::string why = store.ReadOnlyReason(); !why.empty()) throw index::StoreError(why);
  std::vector<std::string> keys;
  for (const std::string& p : o.paths) keys.push_back(index::IndexKey(p));
  const uint64_t n = store.Forget(keys);
  if (!o.quiet) std::fprintf(console.out, "%s\n", Subst(Tr("%s workbooks forgotten"), {std::to_string(n)}).c_str());
  return 0;
}

}  // namespace

std::string IndexHelpText() {
  return std::string(Tr("Usage: tavrin-index update [--db DB] [-r] [-q] PATH...\n"
                        "       tavrin-index status [--db DB]\n"
                        "       tavrin-index forget [--db DB] PATH...\n"
                        "Keeps an index of the cells of workbooks, so that tavrin-find --index and the\n"
                        "window search folders searched again and again without reading every file.\n"
                        "A search through the index gives exactly the hits of a search without it: it\n"
                        "checks each file's size, time and identity, and reads a file that is new or\n"
                        "has changed as a search does, storing it anew.\n"
                        "\n"
                        "  update      read the workbooks of PATH (files, or the files of folders as\n"
                        "              a search lists them) that the index lacks or that changed, and\n"
                        "              drop the entries of files gone from a folder\n"
                        "  status      the workbooks, sheets and cells stored, their size, and the\n"
                        "              oldest entry\n"
                        "  forget      drop the entries of PATH (a folder: of every file below it)\n"
                        "  --db DB     the index file (default: $XDG_CACHE_HOME/Tavrin/index.sqlite,\n"
                        "              or ~/.cache/Tavrin/index.sqlite)\n"
                        "  -r          with update, also the subfolders of a folder\n"
                        "  -q, --quiet no progress and no messages about single files\n"
                        "  -h, --help  this help\n"
                        "  --version   the version\n"
                        "\n"
                        "Exit status: 0 when done, 2 after any error (also a workbook that could not\n"
                        "be read, which is stored with its reason).\n")) +
         "\n" +
         Tr("On a database server (DB a postgresql:// URI), an index a team shares:\n"
            "Usage: tavrin-index migrate --db URI\n"
            "       tavrin-index worker --db URI [OPTION]...\n"
            "       tavrin-index crawl --db URI [-r] [--every MINUTES] PATH...\n") +
         TeamIndexUsage();
}

int IndexMain(const std::vector<std::string>& args, const Console& console) {
  // The server's own commands take options of their own.
  if (!args.empty()) {
    if (auto code = TeamIndexCommand(args[0], std::vector<std::string>(args.begin() + 1, args.end()), console)) {
      return *code;
    }
  }
  IndexOptions o;
  bool help = false, version = false, optionsDone = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    if (optionsDone || a.size() < 2 || a[0] != '-') {
      if (o.command.empty()) {
        o.command = a;
      } else {
        o.paths.push_back(a);
      }
      continue;
    }
    if (a == "--") {
      optionsDone = true;
    } else if (a == "-h" || a == "--help") {
      help = true;
    } else if (a == "--version") {
      version = true;
    } else if (a == "-r" || a == "--recursive") {
      o.recursive = true;
    } else if (a == "-q" || a == "--quiet") {
      o.quiet = true;
    } else if (a == "--db") {
      if (i + 1 >= args.size()) return Usage(console, Subst(Tr("option %s needs a value"), {a}));
      o.db = args[++i];
    } else if (a.starts_with("--db=")) {
      o.db = a.substr(5);
    } else {
      return Usage(console, Subst(Tr("unknown option %s"), {a}));
    }
  }
  if (help) {
    const std::string text = IndexHelpText();
    std::fwrite(text.data(), 1, text.size(), console.out);
    return std::fflush(console.out) == 0 ? 0 : 2;
  }
  if (version) {
    std::fprintf(console.out, "tavrin-index %s\n", ToUtf8(kVersionText).c_str());
    return std::fflush(console.out) == 0 ? 0 : 2;
  }
  if (o.command.empty()) return Usage(console, Tr("no command given"));
  if (o.command != "update" && o.command != "status" && o.command != "forget")
    return Usage(console, Subst(Tr("unknown command %s"), {o.command}));
  if (o.command == "status" && !o.paths.empty()) return Usage(console, Tr("status takes no path"));
  if (o.command != "status" && o.paths.empty()) return Usage(console, Tr("no path given"));
  try {
    // Only an update makes the file; telling or forgetting never leaves an empty index behind. A server's index
    // is written directly by an update, as the file is.
    auto store = pgindex::OpenIndex(o.db, pgindex::Use::Update, o.command == "update");
    if (o.command == "update") return Update(o, *store, console);
    if (o.command == "status") return Status(*store, console);
    return Forget(o, *store, console);
  } catch (const index::StoreError& e) {
    std::fflush(console.out);
    std::fprintf(console.err, "tavrin-index: %s\n", TranslateReason(e.what()).c_str());
    std::fflush(console.err);
    return 2;
  } catch (const std::bad_alloc&) {
    std::fflush(console.out);
    std::fprintf(console.err, "tavrin-index: %s\n", Tr("out of memory"));
    std::fflush(console.err);
    return 2;
  }
}

}  // namespace tavrin::cli
