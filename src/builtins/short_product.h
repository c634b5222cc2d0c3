// The fixed-point product floor(a * b / 65536^p) from the partial products
// that can reach the result: the ones below a cut are left out, and a check
// proves that what they could add does not change the truncated digits
// (else the whole product decides). Exactly nat::FMul's result; at the
// lengths of `point` (up to 135 limbs) the rows of partial products above
// the cut cost less than the full Karatsuba product.
#pragma once
#include "builtins/nat.h"

namespace kx::nat {

Nat FMulShort(const Nat& a, const Nat& b, int p);
// Off: FMulShort is FMul (tests compare both ways).
inline bool short_products = true;

}  // namespace kx::nat
