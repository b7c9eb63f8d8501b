#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "thread_exit.h"

namespace tavrin {

// A buffer that a thread keeps from one use to the next, so that reading one small workbook or member after another
// faults in no fresh pages. A use larger than `keep`, or one while the thread's buffer is lent out (a read within a
// read), gets a buffer of its own, freed after it. The bytes are not set. Tag tells the buffers of different uses
// apart, so that one use does not lend another's.
template <class Tag, class T = uint8_t>
class KeptBuffer {
 public:
  // Throws std::bad_alloc when there is no room.
  KeptBuffer(size_t size, size_t keep) {
    Slot& slot = Mine();
    if (size <= keep && !slot.lent) {
      if (slot.capacity < size) {
        // The old buffer goes first, so that both are never held; until the new one is had the slot holds none,
        // so that a use after a failed one (out of memory) does not take the freed buffer for its own.
        delete[] slot.data;
        slot.data = nullptr;
        slot.capacity = 0;
        slot.data = new T[size];  // the bytes are not set
        slot.capacity = size;
      }
      data_ = slot.data;
      slot.lent = lent_ = true;
    } else {
      own_ = std::make_unique_for_overwrite<T[]>(std::max<size_t>(size, 1));
      data_ = own_.get();
    }
  }
  ~KeptBuffer() {
    if (lent_) Mine().lent = false;
  }
  KeptBuffer(const KeptBuffer&) = delete;
  KeptBuffer& operator=(const KeptBuffer&) = delete;

  T* data() const { return data_; }

 private:
  // Trivially destructible, so that its first use in a thread allocates nothing (base/thread_exit.h): the buffer is
  // freed when the thread ends.
  struct Slot : ThreadExitEntry {
    T* data = nullptr;
    size_t capacity = 0;
    bool lent = false;
  };
  static_assert(std::is_trivially_destructible_v<Slot>);
  static Slot& Mine() {
    thread_local Slot slot;
    if (!slot.linked) {
      AtThreadExit(slot, [](ThreadExitEntry& e) {
        Slot& s = static_cast<Slot&>(e);
        delete[] s.data;
        s.data = nullptr;
        s.capacity = 0;
      });
    }
    return slot;
  }

  std::unique_ptr<T[]> own_;
  T* data_ = nullptr;
  bool lent_ = false;
};

}  // namespace tavrin
