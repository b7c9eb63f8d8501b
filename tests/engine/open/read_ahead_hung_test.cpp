// The read-ahead on a share that stopped answering: a FUSE file system made by the test (tests/ui/hung_fuse.c),
// whose getattr sleeps for an hour, so that opening a file on it blocks in the kernel as it does on a share whose
// server went away. The search's wait for such a book ends when a stop is asked, and the read-ahead ends without
// waiting for the thread left in the open. The mount is made in a mount namespace of the test's own; where none
// can be had (not root) or no /dev/fuse, the test skips.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/open/read_ahead.h"

namespace tavrin::engine {
namespace {

bool gOwnMounts = false;

bool Mounted(const std::string& point) {
  std::ifstream table("/proc/self/mounts");
  std::stringstream text;
  text << table.rdbuf();
  return text.str().find(" " + point + " ") != std::string::npos;
}

// A hung mount for the length of one test: the server killed and the mount let go at its end.
class HungMount {
 public:
  HungMount() {
    char folder[] = "/tmp/tavrin_read_ahead_hung_XXXXXX";
    if (mkdtemp(folder) == nullptr) return;
    point_ = folder;
    server_ = fork();
    if (server_ == 0) {
      execl(TAVRIN_HUNG_FUSE, TAVRIN_HUNG_FUSE, point_.c_str(), "3600", static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 100 && server_ > 0 && !Mounted(point_); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~HungMount() {
    if (server_ > 0) {
      kill(server_, SIGKILL);  // the requests left waiting then fail, and the thread in the open returns
      waitpid(server_, nullptr, 0);
    }
    if (!point_.empty()) {
      umount2(point_.c_str(), MNT_DETACH);
      rmdir(point_.c_str());
    }
  }
  bool Up() const { return server_ > 0 && Mounted(point_); }
  std::string File() const { return point_ + "/late.xlsx"; }

 private:
  std::string point_;
  pid_t server_ = -1;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(ReadAheadOnAHungShare, AStopEndsTheWaitAndTheReadAheadEndsWithoutTheStuckThread) {
  if (!gOwnMounts) GTEST_SKIP() << "no mount namespace of the test's own";
  const HungMount mount;
  if (!mount.Up()) GTEST_SKIP() << "the FUSE file system could not be mounted";
  auto ahead = std::make_unique<ReadAhead>(Limits{});
  ahead->Queue({mount.File()}, 2);
  int asked = 0;
  auto start = std::chrono::steady_clock::now();
  // The window runs its events while asked, and its stop button is pressed on the fifth time.
  const OpenResult got = ahead->Open(mount.File(), [&] { return ++asked >= 5; });
  EXPECT_LT(SecondsSince(start), 2.0);
  EXPECT_FALSE(got.book);
  EXPECT_EQ(got.error, "stopped");
  EXPECT_EQ(got.failure, xl::OpenFailure::Unreadable);
  EXPECT_GE(asked, 5);
  // The same through the wait set for every open (the engine's Workbooks.Open), and again for a book never queued
  // being asked while the first is still stuck: the run goes on to its end.
  ahead->WaitWith([] { return true; });
  start = std::chrono::steady_clock::now();
  ahead->Queue({mount.File()}, 2);
  EXPECT_EQ(ahead->Open(mount.File()).error, "stopped");
  EXPECT_LT(SecondsSince(start), 2.0);
  start = std::chrono::steady_clock::now();
  ahead.reset();  // the threads still in the kernel are left, owning what they touch
  EXPECT_LT(SecondsSince(start), 2.0);
}

// A search of one named workbook queues nothing: its open must still be one the stop can end, whether the stop is
// given to the open itself or set for every open (the engine's Workbooks.Open), and the read-ahead still ends.
TEST(ReadAheadOnAHungShare, AStopEndsTheWaitForABookNeverQueued) {
  if (!gOwnMounts) GTEST_SKIP() << "no mount namespace of the test's own";
  const HungMount mount;
  if (!mount.Up()) GTEST_SKIP() << "the FUSE file system could not be mounted";
  for (const bool setForEveryOpen : {false, true}) {
    SCOPED_TRACE(setForEveryOpen ? "the wait set for every open" : "the stop given to the open");
    auto ahead = std::make_unique<ReadAhead>(Limits{});
    int asked = 0;
    const auto stop = [&] { return ++asked >= 3; };
    if (setForEveryOpen) ahead->WaitWith(stop);
    auto start = std::chrono::steady_clock::now();
    const OpenResult got = setForEveryOpen ? ahead->Open(mount.File()) : ahead->Open(mount.File(), stop);
    EXPECT_LT(SecondsSince(start), 2.0);
    EXPECT_FALSE(got.book);
    EXPECT_EQ(got.error, "stopped");
    EXPECT_EQ(got.failure, xl::OpenFailure::Unreadable);
    EXPECT_GE(asked, 3);
    start = std::chrono::steady_clock::now();
    ahead.reset();
    EXPECT_LT(SecondsSince(start), 2.0);
  }
}

}  // namespace
}  // namespace tavrin::engine

// The namespace is entered before any thread is started: a process of several threads cannot leave the mounts it
// shares with them.
int main(int argc, char** argv) {
  if (unshare(CLONE_NEWNS) == 0) {
    tavrin::engine::gOwnMounts = mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
