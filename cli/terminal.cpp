#include "cli/terminal.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "cli/catalogue.h"

#ifdef _WIN32
#include <io.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace tavrin::cli {

namespace {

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
  const std::string head =
      Subst(Tr("%s/%s workbooks, %s hits: "), {std::to_string(searched), std::to_string(total), std::to_string(hits)});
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
  if (c.outIsTerminal)
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
  else
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  return c;
}

void Reporter::About(const std::string& path, const std::string& what) {
  if (!quiet_) Say(path + ": " + what);
}

void Reporter::Say(const std::string& text) {
  std::fflush(c_.out);
  ClearProgress();
  std::fprintf(c_.err, "%s: %s\n", program_, text.c_str());
  std::fflush(c_.err);
}

void Reporter::Draw(size_t searched, size_t total, size_t hits, const Text& current, bool throttled) {
  const Clock::time_point now = Clock::now();
  // Within a workbook, at most ten redraws a second: each hit on a terminal would otherwise redraw it.
  if (throttled && now - drawn_ < std::chrono::milliseconds(100)) return;
  drawn_ = now;
  const std::string line = ProgressLine(searched, total, hits, current, c_.columns);
  std::fprintf(c_.err, "\r%s\x1b[K", line.c_str());
  std::fflush(c_.err);
  shown_ = true;
}

void Reporter::ClearProgress() {
  if (!shown_) return;
  std::fputs("\r\x1b[K", c_.err);
  std::fflush(c_.err);
  shown_ = false;
}

}  // namespace tavrin::cli
