#include "shell/startup.h"

namespace kx {
int Main(int, char**) { return 0; }
}  // namespace kx
