#include "engine/open/wake_list.h"

#include <algorithm>

namespace tavrin::engine {

WakeList::Slot& WakeList::Enlist() {
  if (spare_.empty()) spare_.push_back(&slots_.emplace_back());
  Slot* s = spare_.back();
  spare_.pop_back();
  waiting_.push_back(s);
  return *s;
}

void WakeList::WaitOnce(std::unique_lock<std::mutex>& lock) {
  Slot& s = Enlist();
  while (!s.posted) s.cv.wait(lock);
  s.posted = false;
  spare_.push_back(&s);
}

bool WakeList::WaitFor(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds timeout) {
  Slot& s = Enlist();
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!s.posted && s.cv.wait_until(lock, until) == std::cv_status::no_timeout) {
  }
  const bool woken = s.posted;
  if (woken) {
    s.posted = false;
  } else {
    waiting_.erase(std::find(waiting_.begin(), waiting_.end(), &s));  // not picked: still listed
  }
  spare_.push_back(&s);
  return woken;
}

void WakeList::PickOne(Picked& into) {
  if (waiting_.empty()) return;
  Slot* s = waiting_.back();
  waiting_.pop_back();
  s->posted = true;
  into.slots_.push_back(s);
}

void WakeList::PickAll(Picked& into) {
  for (Slot* s : waiting_) {
    s->posted = true;
    into.slots_.push_back(s);
  }
  waiting_.clear();
}

void WakeList::NotifyOne() {
  Picked p;
  PickOne(p);
}

void WakeList::NotifyAll() {
  Picked p;
  PickAll(p);
}

}  // namespace tavrin::engine
