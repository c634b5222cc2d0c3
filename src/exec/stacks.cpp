#include "exec/stacks.h"

#include "exec/dispatch.h"

namespace kx::exec {
namespace {

Word* SaveWord(uint16_t i) { return reinterpret_cast<Word*>(Seg(memmap::kSaveStackSeg)) + i; }

void NeedSave(int words) {
  if (g.exec.save_top + words > kSaveStackWords) Raise(Msg::StackFull);
}
void HaveSave(int words) {
  if (g.exec.save_top < words) Raise(Msg::StackEmpty);
}

}  // namespace

ForFrame& PushFor() {
  if (g.exec.for_top >= kForFrames) Raise(Msg::ControlStructure);
  return g.exec.for_stack[g.exec.for_top++];
}

void PopFor() {
  if (g.exec.for_top == 0) Raise(Msg::NoFor);
  --g.exec.for_top;
}

CallFrame& PushCall() {
  if (g.exec.call_top >= kCallFrames) Raise(Msg::ControlStructure);
  return g.exec.call_stack[g.exec.call_top++];
}

void PopCall() {
  if (g.exec.call_top == 0) Raise(Msg::NoGosub);
  --g.exec.call_top;
}

void SavePushRaw(Word w) {
  NeedSave(1);
  *SaveWord(g.exec.save_top++) = w;
}

Word SavePopRaw() {
  HaveSave(1);
  return *SaveWord(--g.exec.save_top);
}

void SavePushTagged(Word w) {
  if (w == 0) return SavePushRaw(0);
  NeedSave(2);
  *SaveWord(g.exec.save_top++) = w;
  *SaveWord(g.exec.save_top++) = 1;
}

Word SavePopTagged() {
  Word tag = SavePopRaw();
  if (tag == 0) return 0;
  if (tag != 1) Raise(Msg::StackBroken);
  return SavePopRaw();
}

void SavePushValue(const Word* v) {
  int n = Len(v);
  NeedSave(n + 1);
  Word* dst = SaveWord(g.exec.save_top);
  for (int i = 0; i < n; ++i) dst[i] = v[i + 1];
  dst[n] = v[0];
  g.exec.save_top = uint16_t(g.exec.save_top + n + 1);
}

void SavePopValue(Word* dst) {
  HaveSave(1);
  Word h = *SaveWord(uint16_t(g.exec.save_top - 1));
  int n = h & kLenMask;
  HaveSave(n + 1);
  const Word* src = SaveWord(uint16_t(g.exec.save_top - 1 - n));
  dst[0] = h;
  for (int i = 0; i < n; ++i) dst[i + 1] = src[i];
  g.exec.save_top = uint16_t(g.exec.save_top - 1 - n);
}

}  // namespace kx::exec
