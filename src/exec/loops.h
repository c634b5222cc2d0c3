// Registration of the loop and conditional statements (loops.cpp).
#pragma once

namespace kx::exec {
void RegisterLoops();
}  // namespace kx::exec
