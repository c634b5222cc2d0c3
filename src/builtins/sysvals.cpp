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

}  // namespace

void SysFn() {
  bi::One();
  Word n = bi::WordArg(calc::Top());
  // 81: the country code of a Japanese system; 0x0720 the fixed system word.
  static constexpr int kSys[] = {81, 0x07, 0x20};
  if (n > 2) Raise(Msg::BadParameter);
  bi::ResultInt(1, kSys[n]);
}

// The key codes of the cursor keys.
void UpValue() { PushInt(0x48); }
void DownValue() { PushInt(0x50); }
void LeftValue() { PushInt(0x4B); }
void RightValue() { PushInt(0x4D); }
void PosxValue() { PushInt(screen::X()); }
void PosyValue() { PushInt(screen::Y()); }

}  // namespace kx::builtins
