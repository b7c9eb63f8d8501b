#include "cli/team_index.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/native_path.h"
#include "cli/catalogue.h"
#include "cli/targets.h"
#include "engine/index/index_update.h"
#include "engine/pgindex/pg_connection.h"
#include "engine/pgindex/pg_jobs.h"
#include "engine/pgindex/pg_schema.h"
#include "engine/pgindex/pg_worker.h"

namespace tavrin::cli {
namespace {

using pgindex::PgConnection;

std::atomic<bool> gStop{false};

void OnStopSignal(int) { gStop = true; }

// SIGTERM (systemd's stop) and SIGINT end a worker or a crawler after the work at hand, its jobs given back.
void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

void Say(const Console& console, const std::string& line) {
  std::fprintf(console.err, "tavrin-index: %s\n", line.c_str());
  std::fflush(console.err);
}

struct Args {
  std::string db;
  bool recursive = false;
  double everyMinutes = 0;
  int leaseSeconds = 120;
  int batch = 16;
  unsigned threads = 0;
  bool untilEmpty = false;
  bool verbose = false;
  std::vector<std::string> paths;
  std::string error;
};

bool ParseNumber(const std::string& text, double& out) {
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return !text.empty() && end != nullptr && *end == '\0' && out >= 0;
}

Args Parse(const std::vector<std::string>& args) {
  Args a;
  bool options = true;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::string value;
    bool hasValue = false;
    if (options && arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
      value = arg.substr(arg.find('=') + 1);
      arg = arg.substr(0, arg.find('='));
      hasValue = true;
    }
    auto take = [&]() -> bool {
      if (hasValue) return true;
      if (i + 1 >= args.size()) {
        a.error = Subst(Tr("%s needs a value"), {arg});
        return false;
      }
      value = args[++i];
      return true;
    };
    double number = 0;
    if (!options || arg.empty() || arg[0] != '-') {
      a.paths.push_back(args[i]);
    } else if (arg == "--") {
      options = false;
    } else if (arg == "--db") {
      if (!take()) return a;
      a.db = value;
    } else if (arg == "-r" || arg == "--recursive") {
      a.recursive = true;
    } else if (arg == "-v" || arg == "--verbose") {
      a.verbose = true;
    } else if (arg == "--until-empty") {
      a.untilEmpty = true;
    } else if (arg == "--every" || arg == "--lease" || arg == "--batch" || arg == "--threads") {
      if (!take()) return a;
      if (!ParseNumber(value, number) || (arg != "--every" && number < 1)) {
        a.error = Subst(Tr("%s takes a number, not \"%s\""), {arg, value});
        return a;
      }
      if (arg == "--every") a.everyMinutes = number;
      if (arg == "--lease") a.leaseSeconds = int(number);
      if (arg == "--batch") a.batch = int(number);
      if (arg == "--threads") a.threads = unsigned(number);
    } else {
      a.error = Subst(Tr("unknown option %s"), {arg});
      return a;
    }
  }
  if (a.db.empty()) {
    const char* env = std::getenv("TAVRIN_INDEX_DB");
    if (env != nullptr) a.db = env;
  }
  if (a.db.empty() || !pgindex::IsServerUri(a.db)) {
    a.error = Tr("this command needs --db with a database server's URI (postgresql://host/db)");
  }
  return a;
}

int Migrate(const Args& a, const Console& console) {
  PgConnection db(a.db);
  int before = pgindex::SchemaVersionOf(db);
  pgindex::Migrate(db);
  if (before == pgindex::kSchemaVersion) {
    Say(console, Subst(Tr("%s already holds schema version %s"), {db.Shown(), std::to_string(before)}));
  } else if (before == 0) {
    Say(console,
        Subst(Tr("%s now holds the index, schema version %s"), {db.Shown(), std::to_string(pgindex::kSchemaVersion)}));
  } else {
    Say(console, Subst(Tr("%s upgraded from schema version %s to %s"),
                       {db.Shown(), std::to_string(before), std::to_string(pgindex::kSchemaVersion)}));
  }
  return 0;
}

int Worker(const Args& a, const Console& console) {
  CatchStopSignals();
  pgindex::WorkerOptions options;
  options.leaseSeconds = a.leaseSeconds;
  options.batch = a.batch;
  options.untilEmpty = a.untilEmpty;
  options.update.threads = a.threads;
  options.stop = &gStop;
  options.update.failure = [&](const std::string& path, const std::string& error, xl::OpenFailure) {
    Say(console, path + ": " + TranslateReason(error));
  };
  options.done = [&](const std::string& path, const char* what) {
    // One line a job on stdout, for logs and for whoever counts.
    // Flushed at once: a worker killed the next moment has said all it committed.
    if (a.verbose) {
      std::fprintf(console.out, "%s\t%s\n", what, path.c_str());
      std::fflush(console.out);
    }
  };
  pgindex::WorkerCounts counts = pgindex::RunWorker(a.db, options);
  std::fflush(console.out);
  Say(console, Subst(Tr("%s jobs: %s stored, %s dropped, %s already up to date"),
                     {std::to_string(counts.jobs), std::to_string(counts.stored), std::to_string(counts.dropped),
                      std::to_string(counts.fresh)}));
  return 0;
}

// One pass of the crawler: the share's workbooks by the scan's folder rules against their entries.
pgindex::CrawlCounts CrawlPass(PgConnection& db, const Args& a, const Console& console) {
  std::vector<pgindex::CrawlScope> scopes;
  for (const std::string& p : a.paths) {
    std::string key = engine::index::IndexKey(p);
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    std::error_code ec;
    scopes.push_back({key, std::filesystem::is_directory(key, ec), a.recursive});
  }
  std::vector<std::string> files;
  for (const Item& item : CollectItems(a.paths, a.recursive)) {
    if (item.IsMessage()) {
      Say(console, item.about + ": " + item.message);
      continue;
    }
    files.push_back(engine::index::IndexKey(NativePathOf(item.Path())));
  }
  return pgindex::QueueChanges(db, files, scopes);
}

int Crawl(const Args& a, const Console& console) {
  if (a.paths.empty()) {
    Say(console, Tr("crawl needs the folders or files to look at"));
    return 2;
  }
  CatchStopSignals();
  PgConnection db(a.db);
  pgindex::RequireSchema(db);
  for (;;) {
    {
      pgindex::CrawlLock lock(db);
      if (!lock.TryAcquire()) {
        Say(console, Tr("another crawler is at work on this index; waiting for it to finish"));
        lock.Acquire();
      }
      auto start = std::chrono::steady_clock::now();
      pgindex::CrawlCounts c = CrawlPass(db, a, console);
      double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      char took[32];
      std::snprintf(took, sizeof took, "%.1f", seconds);
      Say(console, Subst(Tr("%s workbooks: %s new, %s changed, %s gone; %s jobs queued (%s s)"),
                         {std::to_string(c.files), std::to_string(c.fresh), std::to_string(c.changed),
                          std::to_string(c.gone), std::to_string(c.queued), took}));
    }
    if (a.everyMinutes <= 0) return 0;
    auto next = std::chrono::steady_clock::now() + std::chrono::duration<double>(a.everyMinutes * 60);
    while (!gStop && std::chrono::steady_clock::now() < next)
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (gStop) return 0;
  }
}

}  // namespace

std::optional<int> TeamIndexCommand(const std::string& command, const std::vector<std::string>& args,
                                    const Console& console) {
  if (command != "migrate" && command != "worker" && command != "crawl") return std::nullopt;
  Args a = Parse(args);
  if (!a.error.empty()) {
    Say(console, a.error);
    return 2;
  }
  try {
    if (command == "migrate") return Migrate(a, console);
    if (command == "worker") return Worker(a, console);
    return Crawl(a, console);
  } catch (const std::exception& e) {
    // A PgError's words, and whatever else stopped the command, in the user's language where the catalogue has them.
    Say(console, TranslateReason(e.what()));
    return 2;
  }
}

const char* TeamIndexUsage() {
  return Tr(
      "  migrate     create the index on the server, or bring it to this version\n"
      "  worker      do the queue's jobs: read the workbooks, store their entries\n"
      "              (--until-empty: stop when no job is left; --lease SECONDS;\n"
      "              --batch N; --threads N; -v: a line for each job done)\n"
      "  crawl       queue the workbooks of PATH that are new, changed or gone\n"
      "              (-r: also subfolders; --every MINUTES: again and again)\n"
      "  The URI is libpq's (postgresql://host/db?sslmode=...) or a conninfo; the\n"
      "  password comes from ~/.pgpass, PGPASSFILE, a service file or PGPASSWORD,\n"
      "  never from the URI. TAVRIN_INDEX_DB stands for a missing --db URI.\n");
}

bool MayKeepDatabaseUri(const std::string& db, std::string& why) {
  if (!pgindex::IsServerUri(db) || !pgindex::UriHasPassword(db)) return true;
  why = Subst(Tr("%s holds a password, which is not kept in a settings file: put it in ~/.pgpass (or PGPASSFILE, "
                 "or a service file) and give the URI without it"),
              {pgindex::MaskUri(db)});
  return false;
}

}  // namespace tavrin::cli
