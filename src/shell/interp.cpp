#include "shell/interp.h"

namespace kx {
Interp g;
Host host;
}  // namespace kx
