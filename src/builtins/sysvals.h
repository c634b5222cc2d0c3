// The machine values of the second function table: the cursor-key codes,
// the text cursor position and #sys(.
#pragma once

namespace kx::builtins {
void UpValue();     // #up
void DownValue();   // #down
void LeftValue();   // #left
void RightValue();  // #right
void PosxValue();
void PosyValue();
void SysFn();       // #sys(
}  // namespace kx::builtins
