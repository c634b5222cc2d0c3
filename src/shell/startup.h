// Start-up: the command line, the memory layout, the constants file, and the
// hand-over to the command loop.
#pragma once

namespace kx {
int Main(int argc, char** argv);
}  // namespace kx
