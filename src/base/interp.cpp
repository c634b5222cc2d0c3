#include "base/interp.h"

namespace kx {
Interp g;
}  // namespace kx
