// A search leaves the user's workbooks as they were: not a byte written, neither time stamp moved, and a workbook
// that another program holds open for writing (and locked, as office suites lock the files they edit) is still
// searched. Runs the real engine, reading ahead as tavrin-find does, on a copy of each fixture.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "engine/object_model/engine_application.h"
#include "harness.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

#if !defined(_WIN32)

struct Stamp {
  std::string bytes;
  timespec accessed, modified, changed;
};

// The test's own reads must not move the access time either, or they would hide (or fake) the search's.
Stamp StampOf(const fs::path& file) {
  Stamp s;
  const int fd = open(file.c_str(), O_RDONLY | O_NOATIME);
  EXPECT_GE(fd, 0);
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) s.bytes.append(buffer, static_cast<size_t>(n));
  close(fd);
  struct stat st;
  EXPECT_EQ(stat(file.c_str(), &st), 0);
  s.accessed = st.st_atim, s.modified = st.st_mtim, s.changed = st.st_ctim;
  return s;
}

bool Same(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// A child process that opens the file for writing, takes a write lock over all of it and waits to be killed.
class Holder {
 public:
  explicit Holder(const fs::path& file) {
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      const int fd = open(file.c_str(), O_WRONLY | O_APPEND);
      struct flock lock = {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      const char ok = fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
      if (write(ready[1], &ok, 1) != 1) _exit(1);
      pause();
      _exit(0);
    }
    close(ready[1]);
    char ok = 'n';
    EXPECT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    EXPECT_EQ(ok, 'y') << "the holder could not open and lock " << file;
  }
  ~Holder() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

struct Case {
  const char* fixture;  // folder of tests/fixtures/cells
  const char* file;
  const char16_t* keyword;
};

class Untouched : public ::testing::TestWithParam<Case> {};

TEST_P(Untouched, SearchedWhileHeldOpenForWritingAndLeftAsItWas) {
  const Case& c = GetParam();
  const fs::path source = fs::path(TAVRIN_FIXTURES_DIR) / "cells" / c.fixture / c.file;
  ASSERT_TRUE(fs::exists(source)) << source;
  const fs::path dir = fs::path(::testing::TempDir()) / ("untouched_" + std::string(c.fixture));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / c.file;
  fs::copy_file(source, file);
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  // The access time a day older than the modification: under relatime, any read that may move it would.
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  const timespec times[2] = {{st.st_mtim.tv_sec - 2 * 86400, 0}, st.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  const Stamp before = StampOf(file);

  {
    const Holder holder(file);
    engine::EngineFactory factory;
    fake::Window window;
    fake::ScriptedMessages messages;
    ModuleState state;
    fake::RecordingSink sink(state);
    SearchContext ctx{factory, window, messages, state, sink};
    window.texts[TextBox::txtKensakuMoji] = c.keyword;
    factory.ReadAhead({file.string()}, 2);
    BookSearch(FromUtf8(file.string()), ctx);
    EXPECT_FALSE(sink.hits.empty()) << file << ": " << factory.LastOpenError();
    EXPECT_EQ(state.gAbort, 0);
  }

  const Stamp after = StampOf(file);
  EXPECT_EQ(after.bytes, before.bytes);
  EXPECT_TRUE(Same(after.modified, before.modified)) << "modification time moved";
  EXPECT_TRUE(Same(after.changed, before.changed)) << "status change time moved";
  EXPECT_TRUE(Same(after.accessed, before.accessed))
      << "access time moved from " << before.accessed.tv_sec << "." << before.accessed.tv_nsec << " to "
      << after.accessed.tv_sec << "." << after.accessed.tv_nsec;
}

INSTANTIATE_TEST_SUITE_P(Formats, Untouched,
                         ::testing::Values(Case{"xlsx_openpyxl_basic", "input.xlsx", u"1"},
                                           Case{"xls_biff8_basic", "input.xls", u"1"},
                                           Case{"xlsb_values_corpus", "input.xlsb", u"1"},
                                           Case{"ods_basic", "input.ods", u"1"},
                                           Case{"xml2003_basic", "input.xls", u"1"}),
                         [](const auto& info) { return std::string(info.param.fixture); });

#endif

}  // namespace
}  // namespace tavrin
