// The ControlStack: ForStack (30 ForFrames), CallStack (50 CallFrames) and the
// SaveStack (16 KB of words in its own block, growing upward).
#pragma once
#include <cstdint>

#include "base/interp.h"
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
// Where the evaluation waiting for frame f lives (ExecHost::host_depth).
inline int& HostDepth(const CallFrame& f) { return host.exec.host_depth[&f - g.exec.call_stack]; }

// SaveStack. 8191 usable words; passing the end raises "スタックが一杯です",
// popping an empty stack "スタックにはデータがありません".
inline constexpr uint16_t kSaveStackWords = 8191;
[[noreturn]] void SaveStackFull();
[[noreturn]] void SaveStackEmpty();
inline Word* SaveWord(uint16_t i) { return reinterpret_cast<Word*>(Seg(memmap::kSaveStackSeg)) + i; }
// Bare word (a FrameMark is the word 0).
inline void SavePushRaw(Word w) {
  if (g.exec.save_top + 1 > kSaveStackWords) SaveStackFull();
  *SaveWord(g.exec.save_top++) = w;
}
inline Word SavePopRaw() {
  if (g.exec.save_top < 1) SaveStackEmpty();
  return *SaveWord(--g.exec.save_top);
}
void SavePushTagged(Word w);  // 0 as itself, X as X then 1
Word SavePopTagged();         // "スタックが異常です" for a bad tag
// Payload first, header on top.
inline void SavePushValue(const Word* v) {
  int n = Len(v);
  if (g.exec.save_top + n + 1 > kSaveStackWords) SaveStackFull();
  Word* dst = SaveWord(g.exec.save_top);
  for (int i = 0; i < n; ++i) dst[i] = v[i + 1];
  dst[n] = v[0];
  g.exec.save_top = uint16_t(g.exec.save_top + n + 1);
}
inline void SavePopValue(Word* dst) {
  if (g.exec.save_top < 1) SaveStackEmpty();
  Word h = *SaveWord(uint16_t(g.exec.save_top - 1));
  int n = h & kLenMask;
  if (n > kMaxWords) Raise(Msg::StackBroken);  // poked: more than dst holds
  if (g.exec.save_top < n + 1) SaveStackEmpty();
  const Word* src = SaveWord(uint16_t(g.exec.save_top - 1 - n));
  dst[0] = h;
  for (int i = 0; i < n; ++i) dst[i + 1] = src[i];
  g.exec.save_top = uint16_t(g.exec.save_top - 1 - n);
}
// The header SavePopValue would pop next (0 on an empty stack).
inline Word SaveTopHeader() { return g.exec.save_top ? *SaveWord(uint16_t(g.exec.save_top - 1)) : Word(0); }
inline uint16_t SaveLevel() { return g.exec.save_top; }

}  // namespace kx::exec
