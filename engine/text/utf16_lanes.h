#pragma once
// Tests of four UTF-16 units at once, read as one 64-bit word: most of a page passes them, and
// only the few places that fail are looked at unit by unit.

#include <cstdint>
#include <cstring>

namespace utf16_lanes {

inline constexpr uint64_t kLaneOnes = 0x0001000100010001;
inline constexpr uint64_t kLaneHighs = 0x8000800080008000;

inline uint64_t LoadFour(const char16_t* units) {
  uint64_t four;
  std::memcpy(&four, units, sizeof four);
  return four;
}

// Nonzero when one of the four units equals unit.
inline uint64_t HasUnit(uint64_t four, char16_t unit) {
  const uint64_t x = four ^ (kLaneOnes * unit);
  return (x - kLaneOnes) & ~x & kLaneHighs;
}

// Nonzero when one of the four units is below limit (1 to 0x8000). A unit's low 15 bits plus
// 0x8000 - limit reach its top bit exactly when the unit is at least limit, and never carry
// into the next unit.
inline uint64_t HasUnitBelow(uint64_t four, char16_t limit) {
  const uint64_t atLeast = ((four & ~kLaneHighs) + kLaneOnes * (0x8000u - limit)) | four;
  return ~atLeast & kLaneHighs;
}

}  // namespace utf16_lanes
