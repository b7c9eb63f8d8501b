#pragma once
// Asking for memory ahead of its use: a book is read on one core and searched on another, so its cells reach the
// search's core only when asked for, one cache miss after another unless asked for together.

namespace tavrin {

// Asks for the cache line at p without waiting for it.
inline void Prefetch(const void* p) {
#if defined(__GNUC__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

}  // namespace tavrin
