#pragma once
// The run's two streams as a terminal shows them: stdout's buffering, the messages on stderr in their place among
// the hits, and the progress line that stands below them.
#include <chrono>
#include <cstdio>
#include <string>

#include "base/text.h"

namespace tavrin::cli {

struct Console {
  FILE* out = stdout;
  FILE* err = stderr;
  bool outIsTerminal = false;
  bool progress = false;  // stderr is a terminal
  int columns = 80;       // the terminal's width, for the progress line
};

// The console of this process: which streams are terminals, the terminal's width, and stdout's buffering (by
// line on a terminal, else a large buffer that the run flushes after each workbook).
Console ProcessConsole();

// The progress line: workbooks searched of those found, hits so far and the current file, cut to fit columns
// (wide characters count two) by leaving out the start of the path.
std::string ProgressLine(size_t searched, size_t total, size_t hits, const Text& current, int columns);

// Everything written to stderr goes through here, so that it keeps its place among the hits (stdout is flushed
// first) and never lands in the middle of the progress line.
class Reporter {
 public:
  // `program` names the tool at the start of every message.
  Reporter(const Console& console, bool quiet, const char* program = "tavrin-find")
      : c_(console), program_(program), quiet_(quiet), progress_(console.progress && !quiet) {}

  // A message about one file or folder; --quiet leaves it out.
  void About(const std::string& path, const std::string& what);
  // A message about the run as a whole.
  void Say(const std::string& text);

  // Before a hit is written where the progress line stands.
  void BeforeHit() {
    if (c_.outIsTerminal) ClearProgress();
  }

  // Redraws the progress line, when there is one; throttled, within a workbook, to a few redraws a second. The
  // test stays inline: the run calls this at every found cell.
  void Progress(size_t searched, size_t total, size_t hits, const Text& current, bool throttled) {
    if (progress_) Draw(searched, total, hits, current, throttled);
  }
  void ClearProgress();

 private:
  void Draw(size_t searched, size_t total, size_t hits, const Text& current, bool throttled);

  using Clock = std::chrono::steady_clock;

  const Console& c_;
  const char* program_;
  bool quiet_, progress_;
  bool shown_ = false;
  Clock::time_point drawn_{};
};

}  // namespace tavrin::cli
