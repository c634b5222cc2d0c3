// The machine values of the second function table.
#include "builtins/sysvals.h"

#include "builtins/poly_args.h"
#include "screen/screen.h"

namespace kx::builtins {
namespace {

void PushInt(int64_t v) {
  calc::Push()[0] = 0;
  bi::ResultInt(1, v);
}

void SysFn() {
  bi::One();
  Word n = bi::WordArg(calc::Top());
  // 81: the country code of a Japanese system; 0x0720 the fixed system word.
  static constexpr int kSys[] = {81, 0x07, 0x20};
  if (n > 2) Raise(Msg::BadParameter);
  bi::ResultInt(1, kSys[n]);
}

}  // namespace

void RegisterSysvals() {
  eval::RegisterFunction(0xB2, 0xE6, [] { PushInt(0x48); });
  eval::RegisterFunction(0xB2, 0xE7, [] { PushInt(0x50); });
  eval::RegisterFunction(0xB2, 0xEF, [] { PushInt(0x4B); });
  eval::RegisterFunction(0xB2, 0xF0, [] { PushInt(0x4D); });
  eval::RegisterFunction(0xB2, 0xC6, [] { PushInt(screen::X()); });
  eval::RegisterFunction(0xB2, 0xC7, [] { PushInt(screen::Y()); });
  eval::RegisterFunction(0xB2, 0xF6, SysFn);
}

}  // namespace kx::builtins
