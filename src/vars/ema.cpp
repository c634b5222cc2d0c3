#include "vars/ema.h"

namespace kx::vars {
void RegisterEma() {}
void ReleaseEma() {}
}  // namespace kx::vars
