// Threads asleep under one mutex, each on its own slot: no wake-up is lost when it is posted after the mutex is let
// go, one that times out leaves nothing behind for the next wait, and picking one wakes one.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/open/wake_list.h"

namespace tavrin::engine {
namespace {

using namespace std::chrono_literals;

// Waits, with a bound, until pred() holds under the mutex; false when it never did.
template <class Pred>
bool Eventually(std::mutex& m, Pred pred) {
  for (int i = 0; i < 2000; ++i) {
    {
      std::lock_guard lock(m);
      if (pred()) return true;
    }
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

TEST(WakeList, NoWakeUpIsLostWhenPostedAfterTheMutexIsLetGo) {
  // Consumers take items one at a time; the producer picks one sleeper per item under the mutex and posts it only
  // once it has let the mutex go, as the search does. A wake-up lost would leave items untaken with every consumer
  // asleep.
  std::mutex m;
  WakeList list;
  int items = 0, taken = 0;
  bool over = false;
  constexpr int kItems = 20000;
  std::vector<std::thread> consumers;
  for (int i = 0; i < 4; ++i) {
    consumers.emplace_back([&] {
      std::unique_lock lock(m);
      while (true) {
        list.Wait(lock, [&] { return over || items > 0; });
        if (items == 0) return;
        --items;
        ++taken;
      }
    });
  }
  for (int i = 0; i < kItems; ++i) {
    WakeList::Picked picked;
    std::lock_guard lock(m);
    ++items;
    list.PickOne(picked);
    // posted as `picked` goes, after the guard has let the mutex go
  }
  EXPECT_TRUE(Eventually(m, [&] { return taken == kItems; })) << taken << " of " << kItems << " taken";
  {
    std::lock_guard lock(m);
    over = true;
    list.NotifyAll();
  }
  for (std::thread& t : consumers) t.join();
}

TEST(WakeList, AWaitThatTimesOutLeavesNothingForTheNext) {
  std::mutex m;
  WakeList list;
  std::unique_lock lock(m);
  EXPECT_FALSE(list.WaitFor(lock, 5ms));
  EXPECT_EQ(list.Waiting(), 0u);  // no longer listed: a notify now reaches nobody
  list.NotifyOne();
  list.NotifyAll();
  EXPECT_FALSE(list.WaitFor(lock, 5ms));  // and left no post behind to end this wait early
}

TEST(WakeList, PickingOneWakesOneAndTheLastToWait) {
  std::mutex m;
  WakeList list;
  std::atomic<int> woken{0};
  int lastWoken = -1;
  std::vector<std::thread> sleepers;
  for (int i = 0; i < 3; ++i) {
    sleepers.emplace_back([&, i] {
      std::unique_lock lock(m);
      list.WaitOnce(lock);
      lastWoken = i;
      ++woken;
    });
    ASSERT_TRUE(Eventually(m, [&] { return list.Waiting() == static_cast<size_t>(i) + 1; }));
  }
  {
    std::lock_guard lock(m);
    list.NotifyOne();
  }
  ASSERT_TRUE(Eventually(m, [&] { return woken == 1; }));
  std::this_thread::sleep_for(20ms);
  {
    std::lock_guard lock(m);
    EXPECT_EQ(woken, 1);
    EXPECT_EQ(lastWoken, 2);  // the one whose caches are warmest
    EXPECT_EQ(list.Waiting(), 2u);
    list.NotifyAll();
  }
  EXPECT_TRUE(Eventually(m, [&] { return woken == 3; }));
  for (std::thread& t : sleepers) t.join();
}

TEST(WakeList, AWaitNotifiedBeforeItsTimeIsWoken) {
  std::mutex m;
  WakeList list;
  bool result = false;
  std::thread waiter([&] {
    std::unique_lock lock(m);
    result = list.WaitFor(lock, 10s);
  });
  ASSERT_TRUE(Eventually(m, [&] { return list.Waiting() == 1; }));
  const auto start = std::chrono::steady_clock::now();
  {
    WakeList::Picked picked;
    std::lock_guard lock(m);
    list.PickAll(picked);
  }
  waiter.join();
  EXPECT_TRUE(result);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

}  // namespace
}  // namespace tavrin::engine
