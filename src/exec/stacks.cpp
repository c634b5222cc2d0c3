/*
 * Checks the limits of the executor's fixed-size stacks before a top index moves, and keeps tagged
 * words on the SaveStack.
 */
#include "exec/stacks.h"

#include "exec/dispatch.h"

namespace kx::exec {
void SaveStackFull() { Raise(Msg::StackFull); }
void SaveStackEmpty() { Raise(Msg::StackEmpty); }

namespace {

void NeedSave(int words) {
  if (g.exec.save_top + words > kSaveStackWords) Raise(Msg::StackFull);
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

// Pushing 5 stores 5 and then 1, so SavePopTagged meets the tag first; 0 is its own tag and takes
// one word. Room for both words is checked before either is stored.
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

}  // namespace kx::exec
