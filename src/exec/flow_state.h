// State of loops, routines, labels, program control and data input
// (part of kx::Interp, so a memory image carries it).
#pragma once
#include <cstdint>

namespace kx {

inline constexpr int kMaxLabels = 100;
inline constexpr int kLabelNameMax = 23;

// One LabelTable entry: the name as stored in the text and the position just
// behind its definition (0 for an entry made only for a label parameter).
struct LabelEntry {
  uint8_t len;
  uint8_t name[kLabelNameMax];
  uint16_t target;
};

enum class TraceMode : uint8_t { kOff, kLines, kStep };

struct FlowState {
  // Ordered by name length, then by name with ASCII letters folded; entries
  // added for label parameters are appended behind the ordered part.
  LabelEntry labels[kMaxLabels];
  int label_count = 0;

  uint16_t error_handler = 0;  // ErrorHandlerTarget (`on error goto`), 0 when none

  TraceMode trace = TraceMode::kOff;
  int trace_depth = -1;  // deepest CallStack level traced; -1 unlimited

  // `read`: position in the TextArea and whether it is inside a data list.
  uint16_t data_pp = 0;
  bool data_in_list = false;

  // `input =`: the open input file (-1 for the keyboard), its name and count.
  bool input_open = false;
  uint32_t input_count = 0;
  char input_name[32] = {};
};

}  // namespace kx
