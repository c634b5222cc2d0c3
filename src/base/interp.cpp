#include "base/interp.h"

namespace kx {
Interp g;
Host host;
}  // namespace kx
