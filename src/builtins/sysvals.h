// The machine values of the second function table: the cursor-key codes,
// the text cursor position and #sys(.
#pragma once

namespace kx::builtins {
void RegisterSysvals();  // #up #down #left #right posx posy #sys( (start-up)
}  // namespace kx::builtins
