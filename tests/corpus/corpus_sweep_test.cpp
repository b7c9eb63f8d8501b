// Every file of the real-world corpus through `tavrin-find --cells`, each in its own process under a time limit:
// the workbooks that are neither encrypted nor broken must open, every other file must be refused with a message,
// and no file may crash or hang the engine.
#include <gtest/gtest.h>

#include "support/corpus_manifest.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if defined(__unix__)
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#endif

namespace {

namespace fs = std::filesystem;

using Entry = tavrin::testing::CorpusEntry;

// The formats whose sound files must open; the bare BIFF2-4 streams open too, every other kind is refused.
const std::set<std::string> kReadable = {"OOXML-xl", "OOXML(nonstd path)", "XLSB", "BIFF8", "BIFF5", "ODF spreadsheet"};

// Files the MANIFEST lists as sound that cannot be read, and why; they must be refused with a message. LibreOffice
// (headless, --convert-to csv) reads none of them as a workbook either.
const std::map<std::string, std::string> kKnownUnreadable = {
    {"valdergallo_data-importer/tests/data/Workbook3.xlsx",
     "the archive is damaged inside: a member's data runs into the next (unzip, Python's zipfile and LibreOffice "
     "fail too)"},
    {"apache_poi/test-data/spreadsheet/61300.xls",
     "a record of the workbook globals runs past the end of the stream (xlrd fails too; LibreOffice falls back to "
     "importing the bytes as text)"},
    {"tafia_calamine/tests/issue_594_dos.ods",
     "a denial-of-service sample: its repeated cells exceed the engine's bound on cells"},
};

// Files the MANIFEST lists as broken that LibreOffice still shows cells of, which the engine refuses, and why. Of
// every other file the engine refuses, LibreOffice reads no cells either: it asks for a password, or shows the
// file's bytes as imported text.
const std::map<std::string, std::string> kRefusedThoughLibreOfficeReads = {
    {"apache_poi/test-data/spreadsheet/clusterfuzz-testcase-minimized-POIXSSFFuzzer-5937385319563264.xlsx",
     "one of its twelve sheet parts fails its CRC check: LibreOffice shows the other eleven; the engine refuses the "
     "workbook with a message rather than search part of it without saying so"},
    {"apache_poi/test-data/spreadsheet/54764.xlsx",
     "an entity-expansion bomb in the shared strings: LibreOffice shows the one cell before the string it stops at; "
     "the engine refuses XML that declares entities at all"},
    {"apache_poi/test-data/spreadsheet/54764-2.xlsx", "the same bomb"},
    {"SheetJS_libreoffice_test-files/calc/csv-import/malformed-quotes.xls",
     "CSV text under an .xls name, which LibreOffice imports as text; the engine reads workbook formats only"},
    {"tafia_calamine/tests/too_small.xls", "one line of text under an .xls name, likewise"},
    {"ExcelDataReader_ExcelDataReader/src/TestData/TestFail_Binary.xls",
     "a BMP image, whose bytes LibreOffice shows as imported text"},
};

// Encryption that the engine opens itself: the default password the application opens without asking.
bool DefaultPasswordMayOpen(const std::string& encrypted) { return encrypted.rfind("BIFF FILEPASS: RC4", 0) == 0; }

enum class Outcome { Opened, Refused, RefusedSilently, Crashed, Hung };

struct CellsRun {
  Outcome outcome;
  std::string detail;
};

#if defined(__unix__)
CellsRun RunCells(const std::string& tool, const std::string& file, int seconds) {
  int err[2];
  if (pipe(err) != 0) return {Outcome::Crashed, "pipe failed"};
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(err[1], 2);
    close(err[0]);
    execl(tool.c_str(), tool.c_str(), "--cells", file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(err[1]);
  fcntl(err[0], F_SETFL, O_NONBLOCK);
  std::string stderrText;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  bool hung = false;
  while (true) {
    char buf[512];
    ssize_t n;
    while ((n = read(err[0], buf, sizeof buf)) > 0) stderrText.append(buf, static_cast<size_t>(n));
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      hung = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  close(err[0]);
  if (hung) return {Outcome::Hung, ""};
  if (!WIFEXITED(status)) return {Outcome::Crashed, "signal " + std::to_string(WTERMSIG(status))};
  const int code = WEXITSTATUS(status);
  if (code == 0) return {Outcome::Opened, ""};
  if (code == 2 && !stderrText.empty()) {
    // Group refusals by their reason: drop the "tavrin-find: FILE: " that names the file.
    const std::string prefix = "tavrin-find: " + file + ": ";
    if (stderrText.rfind(prefix, 0) == 0) stderrText.erase(0, prefix.size());
    while (!stderrText.empty() && stderrText.back() == '\n') stderrText.pop_back();
    return {Outcome::Refused, stderrText};
  }
  if (code == 2) return {Outcome::RefusedSilently, ""};
  return {Outcome::Crashed, "exit " + std::to_string(code) + " " + stderrText};
}
#endif

TEST(Corpus, EveryFileOpensOrIsRefusedAndNoneCrashesOrHangs) {
#if !defined(__unix__)
  GTEST_SKIP() << "runs the tool in child processes, written for POSIX";
#else
  const fs::path corpus = TAVRIN_CORPUS_DIR;
  if (!fs::exists(corpus / "MANIFEST.tsv")) GTEST_SKIP() << "no corpus at " << corpus;
  const std::vector<Entry> entries = tavrin::testing::ReadCorpusManifest(corpus);
  ASSERT_GT(entries.size(), 1000u);

  std::atomic<size_t> next{0};
  std::mutex mutex;
  std::map<std::string, std::vector<std::string> > faults;  // what went wrong -> files
  std::map<std::string, int> opened, refused;               // by subkind
  // Files that other readers' suites count as broken but whose structure holds (a wrong count, a misleading name,
  // an odd value) open as the application opens them; they only must not crash or hang.
  int openedBroken = 0;
  auto work = [&] {
    for (size_t i = next++; i < entries.size(); i = next++) {
      const Entry& e = entries[i];
      const CellsRun run = RunCells(TAVRIN_FIND, (corpus / e.path).string(), 30);
      const bool shouldOpen =
          e.encrypted.empty() && e.broken.empty() && kReadable.count(e.subkind) && !kKnownUnreadable.count(e.path);
      std::lock_guard lock(mutex);
      switch (run.outcome) {
        case Outcome::Opened:
          ++opened[e.subkind];
          if (!e.encrypted.empty() && !DefaultPasswordMayOpen(e.encrypted))
            faults["opened although encrypted"].push_back(e.path);
          if (!e.broken.empty()) ++openedBroken;
          if (kRefusedThoughLibreOfficeReads.count(e.path))
            faults["opened, yet listed as refused (drop it from the list)"].push_back(e.path);
          break;
        case Outcome::Refused:
          ++refused[e.subkind];
          if (shouldOpen) faults["refused: " + run.detail.substr(0, 200)].push_back(e.path);
          break;
        case Outcome::RefusedSilently: faults["refused without a message"].push_back(e.path); break;
        case Outcome::Crashed: faults["crashed: " + run.detail].push_back(e.path); break;
        case Outcome::Hung: faults["hung"].push_back(e.path); break;
      }
    }
  };
  std::vector<std::thread> workers;
  const unsigned n = std::max(2u, std::thread::hardware_concurrency());
  for (unsigned i = 0; i < n; ++i) workers.emplace_back(work);
  for (auto& t : workers) t.join();

  for (const auto& [subkind, count] : opened) std::cout << "opened  " << count << " " << subkind << "\n";
  for (const auto& [subkind, count] : refused) std::cout << "refused " << count << " " << subkind << "\n";
  std::cout << "opened  " << openedBroken << " of the files marked broken\n";
  for (const auto& [what, files] : faults) {
    std::ostringstream list;
    for (size_t i = 0; i < files.size() && i < 10; ++i) list << "\n  " << files[i];
    if (files.size() > 10) list << "\n  ... " << files.size() - 10 << " more";
    ADD_FAILURE() << files.size() << " file(s) " << what << list.str();
  }
#endif
}

}  // namespace
