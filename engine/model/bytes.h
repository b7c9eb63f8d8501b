#pragma once
#include <cstdint>
#include <span>

namespace tavrin::engine {

// A whole file, or part of one, as the readers see it.
using ByteView = std::span<const uint8_t>;

}  // namespace tavrin::engine
