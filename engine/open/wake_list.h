#pragma once
// Threads waiting under one mutex for what another thread changes under it, each asleep on a semaphore of its own.
//
// A condition variable shared by many waiters can make its notify sleep: glibc's waits until the waiters it woke
// before have left their wait, and on a busy machine they may not have been given a CPU for milliseconds; and a
// notify_all wakes every waiter at once to fight for the mutex. Both fell on the search's thread, which hands the
// books out one after the other (bench/README.md, "Figures behind the code"). Here the waker picks under the mutex
// whom to wake and notifies that thread's own condition variable, which has no other waiter to wait for; the notify
// may be made once the mutex is let go, so that the thread woken does not start by waiting for it. (The standard
// semaphores were tried for this: libstdc++'s spin on sched_yield before they sleep, which on a busy machine hands
// the CPU to other processes.)
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

namespace tavrin::engine {

class WakeList {
  struct Slot {
    std::condition_variable cv;
    bool posted = false;  // under the mutex: picked, and not yet awake
  };

 public:
  // Threads picked to be woken, posted when Post is called or this is destroyed (with or without the mutex).
  class Picked {
   public:
    Picked() = default;
    Picked(const Picked&) = delete;
    Picked& operator=(const Picked&) = delete;
    ~Picked() { Post(); }
    void Post() {
      for (Slot* s : slots_) s->cv.notify_one();
      slots_.clear();
    }
    bool Empty() const { return slots_.empty(); }

   private:
    friend class WakeList;
    std::vector<Slot*> slots_;
  };

  // Sleeps until pred() holds, told by a notify to look again; lock is held on entry, between looks and on return.
  template <class Pred>
  void Wait(std::unique_lock<std::mutex>& lock, Pred pred) {
    while (!pred()) WaitOnce(lock);
  }
  // Sleeps until notified; lock held on entry and on return.
  void WaitOnce(std::unique_lock<std::mutex>& lock);
  // Sleeps until notified or `timeout` has passed; true when notified.
  bool WaitFor(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds timeout);

  // With the mutex held: the thread that waited last (its caches still warm) or every waiting thread, woken now or
  // picked into `into` to be woken later.
  void NotifyOne();
  void NotifyAll();
  void PickOne(Picked& into);
  void PickAll(Picked& into);
  size_t Waiting() const { return waiting_.size(); }

 private:
  Slot& Enlist();

  // Never shrinks, nor moves: a waker may notify a slot after the mutex is let go, when its thread may already be
  // awake and the slot another's; that thread then finds its flag unset and sleeps on.
  std::deque<Slot> slots_;
  std::vector<Slot*> spare_, waiting_;
};

}  // namespace tavrin::engine
