#pragma once
// Blocks a thread keeps for itself (a buffer, a decompressor), freed when the thread ends. A thread_local object with
// a destructor would do that, but the C library registers such a destructor by allocating at the object's first use
// in the thread, and aborts the whole process ("failed to register TLS destructor") when it finds no memory: so the
// blocks are held by trivially destructible thread_local entries, linked into a list of the thread's own that one
// POSIX thread key runs at the thread's end, which allocates nothing for the first keys of a process.
#include <type_traits>

#if __has_include(<pthread.h>)
#include <pthread.h>
#define TAVRIN_THREAD_EXIT_KEY 1
#endif

namespace tavrin {

// One thing to do at the thread's end. Derive the thread_local holder of the block from it and call AtThreadExit
// once, at its first use in the thread; the holder must be trivially destructible.
struct ThreadExitEntry {
  ThreadExitEntry* next = nullptr;
  void (*run)(ThreadExitEntry&) = nullptr;
  bool linked = false;
};

namespace detail {

inline ThreadExitEntry*& ThreadExitList() {
  thread_local ThreadExitEntry* head = nullptr;
  return head;
}

inline void RunThreadExits() {
  ThreadExitEntry*& head = ThreadExitList();
  while (ThreadExitEntry* e = head) {
    head = e->next;
    e->linked = false;
    e->run(*e);
  }
}

#if defined(TAVRIN_THREAD_EXIT_KEY)
inline void RunThreadExitsOfKey(void*) { RunThreadExits(); }

inline bool ArmThreadExits() {
  static pthread_key_t key;
  static const bool made = pthread_key_create(&key, RunThreadExitsOfKey) == 0;
  thread_local bool armed = false;
  // A key's value is what makes its destructor run; one the process cannot set (no memory for a later key's
  // table) leaves the blocks to the end of the process.
  if (!armed && made) armed = pthread_setspecific(key, &armed) == 0;
  return armed;
}
#else
// Without POSIX keys, the standard's own: its registration is the C library's concern there.
struct ThreadExitRunner {
  ~ThreadExitRunner() { RunThreadExits(); }
};
inline bool ArmThreadExits() {
  thread_local ThreadExitRunner runner;
  (void)runner;
  return true;
}
#endif

}  // namespace detail

// Links entry to the list the thread runs at its end (the main thread's is left to the process's end).
inline void AtThreadExit(ThreadExitEntry& entry, void (*run)(ThreadExitEntry&)) {
  if (entry.linked) return;
  entry.run = run;
  entry.linked = true;
  detail::ArmThreadExits();
  ThreadExitEntry*& head = detail::ThreadExitList();
  entry.next = head;
  head = &entry;
}

static_assert(std::is_trivially_destructible_v<ThreadExitEntry>);

}  // namespace tavrin
