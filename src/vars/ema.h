// EMA arrays: up to sixteen arrays of fixed-size value slots in the expanded
// memory store, declared by `dim ema(`, read and written as `ema(` elements
// and sections of the `block` statements.
#pragma once
#include <cstdint>

namespace kx::vars {

void RegisterEma();  // start-up: the `dim ema(` hook
// Handlers: the `ema(` element, its assignment, `useema`, `emaword`.
void ElementValue();
void ElementAssignStatement();
void UseemaStatement();
void EmawordStatement();
// Drops the store and every EMA array (clearing all variables, `system`).
void ReleaseEma();
// An element as the target of `read`: parses `ema(`...`)` at PP and returns
// its address; StoreEmaElement writes a value there (capacity checked).
uint32_t ParseEmaElement();
void StoreEmaElement(uint32_t addr, const uint16_t* v);
bool AtEmaElement();  // `ema(` at PP

// True while the store is held (`freeze` refuses to run then).
bool EmaHeld();

}  // namespace kx::vars
