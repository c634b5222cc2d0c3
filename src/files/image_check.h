// Values read from data files and file arrays: the checks an image must pass
// before it reaches the arithmetic, and the rescaling of reals written at a
// different `point`.
#pragma once
#include "num/value.h"

namespace kx::files {

// True when the `avail` words at v hold one well-formed ValueImage in
// normalised form: lengths that nest exactly, no leading zero words, no
// negative zero, rationals with a positive denominator of at least 2,
// complex numbers with a nonzero imaginary part, polynomials with a nonzero
// leading coefficient, residues below their modulus.
bool ImageWellFormed(const Word* v, int avail);

// Rescales the reals of v (itself, the parts of a complex number, the elements
// of a packed value) from `from` fraction words to `to`, writing the result to
// out (slot sized; may not alias v). TooLarge when a value would pass 540
// words.
void RescaleReals(const Word* v, int from, int to, Word* out);

}  // namespace kx::files
