// The ConstantsSegment: seven constants of 551 words (550 fraction words, least
// significant first, then the integer word) and the two prime tables, loaded
// at start-up from KXCONST7.DAT.
#pragma once
#include <cstdint>
#include <string>

#include "base/interp.h"

namespace kx::constants {

enum Block : int {
  kPi = 0,          // 0x0000
  kE = 1,           // 0x044E
  kLn10 = 2,        // 0x089C, not read by any function; the build stores ln 10
  kLn2 = 3,         // 0x0CEA
  kAtanHalf = 4,    // 0x1138  arctan(1/2)
  kAtanQuarter = 5, // 0x1586  arctan(1/4)
  kEuler = 6,       // 0x19D4  Euler's gamma
};
inline constexpr int kFracWords = 550;
inline constexpr int kBlockWords = 551;
inline constexpr uint32_t kBlockBytes = 1102;
inline constexpr uint32_t kTableA = 7714;   // 6544 words: 1, the primes < 65536, 0
inline constexpr int kTableAEntries = 6544;
inline constexpr uint32_t kTableB = 20802;  // 5709 words (p - 65536) ror 1, then 0
inline constexpr int kTableBEntries = 5709;
inline constexpr uint32_t kEndWord = 32220;
inline constexpr int kPrimesBelow65536 = 6542;

inline const uint16_t* Segment() {
  return reinterpret_cast<const uint16_t*>(Seg(memmap::kConstantsSeg));
}
// Word 0 is the lowest fraction word; word 550 the integer word.
inline const uint16_t* BlockWords(int b) { return Segment() + b * kBlockWords; }
// Table A entry i (0..6543): entry 1 is 2, entry 6542 is 65521, entry 6543 is 0.
inline uint16_t PrimeA(int i) { return Segment()[kTableA / 2 + i]; }
// Table B word i (0..5709); the word after the last entry is 0.
inline uint16_t PrimeBWord(int i) { return Segment()[kTableB / 2 + i]; }
inline uint32_t PrimeB(int i) {
  uint16_t w = PrimeBWord(i);
  return 65536u + uint16_t(w << 1 | w >> 15);
}

// Searches KXCONST7.DAT beside the executable (exe_path is its path or its
// directory), then in the current directory;
// fills the ConstantsSegment and clears the word at 32,220. False when missing
// or unreadable.
bool Load(const std::string& exe_path);
// Fills the ConstantsSegment from the file at `path` (clearing the word at
// 32,220); false when it cannot be opened or read.
bool LoadFile(const std::string& path);

// The file image (32,768 bytes) computed from the definitions.
void Generate(uint8_t* out);
// Fills the ConstantsSegment from Generate (for tests and tools).
void Install();

}  // namespace kx::constants
