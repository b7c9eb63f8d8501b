#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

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
        slot.data.reset();
        slot.data = std::make_unique_for_overwrite<T[]>(size);
        slot.capacity = size;
      }
      data_ = slot.data.get();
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
  struct Slot {
    std::unique_ptr<T[]> data;
    size_t capacity = 0;
    bool lent = false;
  };
  static Slot& Mine() {
    thread_local Slot slot;
    return slot;
  }

  std::unique_ptr<T[]> own_;
  T* data_ = nullptr;
  bool lent_ = false;
};

}  // namespace tavrin
