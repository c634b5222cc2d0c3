#include "shell/interp.h"

namespace kx {
Interp g;
}  // namespace kx
