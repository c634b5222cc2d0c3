// `S = S + e` for a string in a long or full variable, appended in place.
#pragma once
#include <cstdint>

namespace kx::vars {

// With PP on the expression of `v = ...` (v's storage at lin, kind its
// token): true when the statement was `v = v + e` with v a string and e one
// operand, done by appending e's bytes to v's image; false, with nothing
// changed, for every other statement (the general assignment then runs).
bool AppendString(uint32_t lin, uint8_t kind);
// Off: every such statement takes the general assignment (tests compare).
inline bool fast_string_append = true;

}  // namespace kx::vars
