// The emulated real-mode memory: 1 MiB, little-endian words, segment:offset.
// Everything a program can reach with peek/poke/varptr lives here; host code
// addresses it through these accessors or through word pointers into it.
#pragma once
#include <cstdint>
#include <cstring>

namespace kx {

inline constexpr uint32_t kMemorySize = 1u << 20;

inline constexpr uint32_t Linear(uint16_t seg, uint16_t off) {
  return ((uint32_t(seg) << 4) + off) & (kMemorySize - 1);
}

class Memory {
 public:
  uint8_t* Bytes() { return bytes_; }
  uint8_t* At(uint32_t linear) { return bytes_ + (linear & (kMemorySize - 1)); }
  uint8_t Rd8(uint32_t a) const { return bytes_[a & (kMemorySize - 1)]; }
  void Wr8(uint32_t a, uint8_t v) { bytes_[a & (kMemorySize - 1)] = v; }
  // Word accesses wrap byte by byte, as a real-mode access at 0xFFFFF would.
  uint16_t Rd16(uint32_t a) const { return uint16_t(Rd8(a) | (Rd8(a + 1) << 8)); }
  void Wr16(uint32_t a, uint16_t v) { Wr8(a, uint8_t(v)); Wr8(a + 1, uint8_t(v >> 8)); }
  void Clear() { std::memset(bytes_, 0, sizeof bytes_); }

 private:
  // No initialiser: the one Memory lives in static storage, zero before the
  // program starts, so its pages come from the kernel as zero pages when they
  // are first touched instead of being written at every start-up.
  alignas(64) uint8_t bytes_[kMemorySize];
};

}  // namespace kx
