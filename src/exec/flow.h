// Loops and conditionals, jumps and user routines, labels, program control
// and tracing.
#pragma once
#include <cstdint>

namespace kx::exec {

// Installs the evaluator's `fn` operand and the reset of the read position.
void RegisterFlow();

// LabelTable. BuildLabelTable() scans the program for label definitions
// (first item of a line, after an optional `def` and `fn`); it raises
// "既に定義したラベルです" and "ラベルが多すぎます(100個まで)", and marks the
// table valid. The command loop calls it before a direct-mode line when
// g.text.labels_valid is clear.
void BuildLabelTable();
// Index of the entry named by the label item at `item` (0xF5/0xF6), or -1.
int FindLabel(uint16_t item);
// Target of the label item at `item`; "存在しない行番号(ラベル)を指定しました"
// when it is unknown.
uint16_t LabelTarget(uint16_t item);

// Run state the command loop clears: trace mode off, no StopPoint.
void TraceOff();
void ClearStopPoint();

// Hooks of other subsystems. `run "name` (program files) with PP behind `run`;
// `restore #` / `input #` (data files) with PP on the "#".
inline void (*run_file)() = nullptr;
inline void (*restore_file)() = nullptr;
inline void (*input_file)() = nullptr;

}  // namespace kx::exec
