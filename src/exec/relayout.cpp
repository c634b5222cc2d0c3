#include "exec/relayout.h"

#include "base/errors.h"
#include "base/interp.h"
#include "base/token_codes.h"
#include "exec/stacks.h"
#include "num/value.h"
#include "text/position.h"
#include "text/reader.h"
#include "vars/vars.h"

namespace kx::exec {

// A ForFrame of a long loop variable holds the paragraph of its block; the
// re-layout moves the blocks, so the frames follow their variables and never
// name storage that now belongs to another variable or lies past the end.
void Relayout() {
  const vars::MovedBlocks moved = vars::Relayout();
  auto& e = g.exec;
  for (int k = 0; k < e.for_top; ++k) {
    ForFrame& f = e.for_stack[k];
    if (f.kind == tok::kVarLong) f.variable = moved.Now(f.variable);
  }
  // A program stopped inside a loop does not resume over storage laid out
  // anew (as after storing a program line, `cont` is refused).
  if (e.for_top) e.stop_valid = false;
}

void WordStatement() {
  if (g.exec.call_top) Raise(Msg::CannotDo);
  bool silent;
  int n = vars::SettingArgument(g.vars.max_word, silent);
  num::SetWord(uint16_t(n));
  if (vars::close_all_files) vars::close_all_files();
  Relayout();
  if (!silent) vars::PrintWordMessage(uint16_t(n));
}

void PointStatement() {
  if (g.exec.call_top) Raise(Msg::CannotDo);
  bool silent;
  int n = vars::SettingArgument(539, silent);
  if (n == g.num.point) return;
  bool running = text::InTextArea(PP());
  if (running && vars::AnyRealStored()) Raise(Msg::PointChange);
  num::SetPoint(uint16_t(n));
  if (vars::close_all_files) vars::close_all_files();
  if (!running) Relayout();
  if (!silent) vars::PrintPointMessage();
}

}  // namespace kx::exec
