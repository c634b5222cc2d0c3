// EMA arrays: up to sixteen arrays of fixed-size value slots in the expanded
// memory store, declared by `dim ema(`, read and written as `ema(` elements
// and sections of the `block` statements.
#pragma once

namespace kx::vars {

void RegisterEma();  // start-up: statements, the element function, clear hook
// Drops the store and every EMA array (clearing all variables, `system`).
void ReleaseEma();

}  // namespace kx::vars
