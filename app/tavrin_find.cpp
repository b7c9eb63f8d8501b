// tavrin-find: the engine and the search on the command line, for scripting and for benchmarks.
//
//   tavrin-find --cells FILE      every non-empty cell of every worksheet, as the engine sees it
//   tavrin-find --cells --shown FILE
//                                 the same with the text each cell shows through its number format
//   tavrin-find --cells --codes FILE
//                                 the same with the code of the number format each cell is shown through
//   tavrin-find [OPTION]... KEYWORD PATH...
//                                 the window's search, one line (or record) per hit; --help tells the options
//
// The options, the formats, the messages and the run live in cli/; this file wires the engine to them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "base/native_path.h"
#include "cli/catalogue.h"
#include "cli/console_run.h"
#include "cli/process_start.h"
#include "engine/index/forget_deleted.h"
#include "engine/index/indexed_search.h"
#include "engine/index/sqlite_store.h"
#include "engine/model/cell_dump.h"
#include "engine/object_model/engine_application.h"
#include "engine/open/open_book.h"
#include "engine/open/read_ahead.h"
#include "engine/pgindex/open_index.h"

namespace {

// The output could not be written (a full disk, a closed reader): said once, and the run ends with 2.
int NotWritten() {
  std::fprintf(stderr, "tavrin-find: %s\n", tavrin::cli::Tr("cannot write the output"));
  std::fflush(stderr);
  return 2;
}

int DumpCells(const char* path, tavrin::engine::DumpField field) {
  const tavrin::engine::OpenResult opened = tavrin::engine::OpenBook(path);
  // A name that is not UTF-8 is shown with U+FFFD, as every path the program writes.
  const std::string shown = tavrin::ToUtf8(tavrin::TextOfNativePath(path));
  if (!opened.book) {
    std::fprintf(stderr, "tavrin-find: %s: %s\n", shown.c_str(), tavrin::cli::TranslateReason(opened.error).c_str());
    return 2;
  }
  std::string dump;
  try {
    dump = tavrin::engine::DumpCells(*opened.book, field);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "tavrin-find: %s: %s\n", shown.c_str(), tavrin::cli::Tr("out of memory"));
    return 2;
  }
  // A failed write of a large dump leaves nothing in the buffer for the flush to fail on: both are checked.
  const bool written = std::fwrite(dump.data(), 1, dump.size(), stdout) == dump.size();
  if (!written || std::fflush(stdout) != 0 || std::ferror(stdout)) return NotWritten();
  // The cells a damaged file still gave are listed, and the status says that some may be missing.
  if (const std::string& damage = opened.book->Damage(); !damage.empty()) {
    std::fprintf(stderr, "tavrin-find: %s: %s: %s\n", shown.c_str(),
                 tavrin::cli::Tr("damaged; only the cells that could be read are listed"),
                 tavrin::cli::TranslateReason(damage).c_str());
    return 2;
  }
  return 0;
}

// The engine, or with --index the search through the index, which reads through an engine of its own.
class EngineBackend final : public tavrin::cli::Engine {
 public:
  tavrin::xl::ApplicationFactory& Factory() override {
    return indexed_ ? static_cast<tavrin::xl::ApplicationFactory&>(*indexed_) : factory_;
  }
  void ReadAhead(const std::vector<std::string>& paths, const tavrin::xl::FindArgs& find) override {
    if (!indexed_) return factory_.ReadAhead(paths, tavrin::engine::ReadAheadThreads(), find);
    std::vector<tavrin::Text> texts;
    texts.reserve(paths.size());
    for (const std::string& p : paths) texts.push_back(tavrin::TextOfNativePath(p));
    // A folder named on the line is searched whole: the entries of files gone from it go (before the search's
    // reads begin, which a team index keeps in one snapshot).
    for (const std::string& p : folders_) {
      std::error_code ec;
      if (!std::filesystem::is_directory(std::filesystem::path(p), ec)) continue;
      try {
        tavrin::engine::index::ForgetDeleted(*store_, p, recursive_, paths);
      } catch (const tavrin::engine::index::StoreError&) {
        // An index that cannot be written keeps them; they change no result.
      }
    }
    indexed_->Queue(texts, find);
  }
  std::string LastOpenError() override { return indexed_ ? indexed_->LastOpenError() : factory_.LastOpenError(); }
  std::string LastOpenDamage() override { return indexed_ ? indexed_->LastOpenDamage() : factory_.LastOpenDamage(); }
  std::optional<std::vector<tavrin::Text>> PassedOver(const std::string& path) override {
    return indexed_ ? indexed_->PassedOver(tavrin::TextOfNativePath(path)) : std::nullopt;
  }
  std::string UseIndex(const std::string& db, const tavrin::cli::Options& o) override {
    namespace index = tavrin::engine::index;
    try {
      // A server's index is only read by a search: what it finds changed it reads itself and queues for the
      // workers.
      store_ = tavrin::pgindex::OpenIndex(db, tavrin::pgindex::Use::Search);
    } catch (const index::StoreError& e) {
      return e.what();
    }
    indexed_ = std::make_unique<index::IndexedSearch>(*store_);
    indexed_->SetSubKeywords(o.sub, o.matchCase, o.width, o.trim);
    folders_ = o.paths;
    recursive_ = o.recursive;
    return std::string();
  }

 private:
  tavrin::engine::EngineFactory factory_;
  std::unique_ptr<tavrin::engine::index::IndexStore> store_;
  std::unique_ptr<tavrin::engine::index::IndexedSearch> indexed_;
  std::vector<std::string> folders_;  // the paths named on the line, of which the folders are searched whole
  bool recursive_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  tavrin::cli::KeepStandardStreams();
  tavrin::cli::UseLanguage(tavrin::cli::MessageLanguageFromEnvironment(),
                           tavrin::cli::CatalogueDir(tavrin::cli::ExecutablePath(argc > 0 ? argv[0] : nullptr)));
  using tavrin::engine::DumpField;
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--cells") == 0) {
    if (argc == 3) return DumpCells(argv[2], DumpField::Value);
    if (std::strcmp(argv[2], "--shown") == 0) return DumpCells(argv[3], DumpField::Shown);
    if (std::strcmp(argv[2], "--codes") == 0) return DumpCells(argv[3], DumpField::FormatCode);
  }
  const tavrin::cli::Console console = tavrin::cli::ProcessConsole();
  // The engine and its read-ahead are not torn down: once the run has said all it has to say, freeing the books
  // still held (one thread, thousands of blocks) would only delay the exit that gives the memory back anyway.
  auto* engine = new EngineBackend;
  const int code = tavrin::cli::FindMain(std::vector<std::string>(argv + 1, argv + argc), *engine, console);
  // The run checks its own writes and has said so when one failed (code 2); what is left is the last flush.
  const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
  if (!written && code != 2) NotWritten();
  std::fflush(stderr);
  std::_Exit(written ? code : 2);
}
