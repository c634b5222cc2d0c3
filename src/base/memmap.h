// The memory map. Offsets are within the 64 KB data segment unless they name a
// segment. Capacities are the visible ones; the rest is our placement.
#pragma once
#include <cstdint>

namespace kx::memmap {

inline constexpr uint16_t kDataSeg = 0x1000;          // data segment paragraph
inline constexpr uint32_t kDataBase = uint32_t(kDataSeg) << 4;

inline constexpr uint16_t kValueSlotWords = 544;       // 540 + header + 3 spare
inline constexpr uint16_t kValueSlotBytes = kValueSlotWords * 2;  // 1,088
inline constexpr uint16_t kMaxValueWords = 540;

// Fixed data (settings visible to programs, e.g. the CalcStack top word).
inline constexpr uint16_t kFixedData = 0x0000;
inline constexpr uint16_t kCalcTopWord = 0x0100;        // word holding the CalcStack top
inline constexpr uint16_t kDirectLineBuffer = 0x0B90;  // count word, 396 items, zero word
inline constexpr uint16_t kDirectLineMax = 396;
inline constexpr uint16_t kTextArea = 0x0D50;          // 3,408
inline constexpr uint16_t kTextAreaSize = 39657;
inline constexpr uint16_t kTextAreaEnd = kTextArea + kTextAreaSize;
// CalcStack slots are allocated downward from the RemainderCell; the lowest may
// start no lower than one slot above the end of the program text. This base
// gives 50 slots with an empty program and 14 with a full TextArea.
inline constexpr uint16_t kRemainderCell = 0xE800;     // 59,392, paragraph aligned
inline constexpr uint16_t kEditLineBuffer = kRemainderCell + kValueSlotBytes;  // 2 + 1,086
inline constexpr uint16_t kEditLineMax = 1086;
inline constexpr uint16_t kTokenBuffer = kEditLineBuffer + kValueSlotBytes;
inline constexpr uint16_t kTokenBufferSize = kValueSlotBytes;
inline constexpr uint16_t kWorkSlot0 = kTokenBuffer + kValueSlotBytes;
inline constexpr uint16_t kWorkSlot1 = kWorkSlot0 + kValueSlotBytes;
inline constexpr uint16_t kMachineStack = 0xFE00;      // 512 bytes to the top

// Blocks above the data segment (paragraphs).
inline constexpr uint16_t kSaveStackSeg = 0x2000;      // 16 KB
inline constexpr uint32_t kSaveStackSize = 16384;
inline constexpr uint16_t kDecimalBufferSeg = 0x2400;  // decimal output buffer
inline constexpr uint16_t kConstantsSeg = 0x2600;      // 32 KB
inline constexpr uint32_t kConstantsSize = 32768;
inline constexpr uint16_t kVariableSeg = 0x2E00;       // VariableArea, up to the ScreenShadow
// The VariableTable (180 entries of 21 bytes, then 0xFF) opens the VariableArea.
// A bound variable reference holds the offset, within kVariableSeg, of its
// entry's ValueSlotWord: the kind byte lies 19 bytes below it, the name 17.
inline constexpr int kVariableEntries = 180;
inline constexpr int kVariableEntryBytes = 21;
inline constexpr uint16_t kVariableTable = 0x0000;
inline constexpr uint16_t kTopOfMemorySeg = 0xA000;    // top of conventional memory

static_assert(kTextAreaEnd <= kRemainderCell);
static_assert(kWorkSlot1 + kValueSlotBytes <= kMachineStack);
static_assert((kRemainderCell - (kTextArea + 2 + kValueSlotBytes)) / kValueSlotBytes == 50);
static_assert((kRemainderCell - (kTextAreaEnd + kValueSlotBytes)) / kValueSlotBytes == 14);

}  // namespace kx::memmap
