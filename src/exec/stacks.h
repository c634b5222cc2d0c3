// The ControlStack: ForStack (30 ForFrames), CallStack (50 CallFrames) and the
// SaveStack (16 KB of words in its own block, growing upward).
#pragma once
#include <cstdint>

#include "num/value.h"

namespace kx::exec {

ForFrame& PushFor();   // "制御構造の対応がおかしいか複雑過ぎます" when full
void PopFor();
inline int ForDepth() { return g.exec.for_top; }
inline ForFrame& ForAt(int i) { return g.exec.for_stack[i]; }  // 0 = oldest

CallFrame& PushCall();  // same message when full
void PopCall();         // "対応する gosub(return) がありません" when empty
inline int CallDepth() { return g.exec.call_top; }
inline CallFrame& CallTop() { return g.exec.call_stack[g.exec.call_top - 1]; }

// SaveStack. 8191 usable words; passing the end raises "スタックが一杯です",
// popping an empty stack "スタックにはデータがありません".
inline constexpr uint16_t kSaveStackWords = 8191;
void SavePushRaw(Word w);           // bare word (a FrameMark is the word 0)
Word SavePopRaw();
void SavePushTagged(Word w);        // 0 as itself, X as X then 1
Word SavePopTagged();               // "スタックが異常です" for a bad tag
void SavePushValue(const Word* v);  // payload first, header on top
void SavePopValue(Word* dst);
inline uint16_t SaveLevel() { return g.exec.save_top; }

}  // namespace kx::exec
