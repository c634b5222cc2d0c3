// The real elementary functions on raw fixed-point magnitudes
// X = |x| * 65536^p (p = `point`). The argument reductions, the series and
// their truncations are fixed: they decide the last digits of every result.
// Series stop when the next term is exactly zero; a term index passing 65535
// raises "級数が収束しないので計算を打ち切りました".
#pragma once
#include "builtins/nat.h"

namespace kx::tr {

using nat::Nat;

// A constant block at q fraction words: floor(c * 65536^q).
Nat ConstRaw(int block, int q);

Nat Sqrt(const Nat& x, int p);
// e^x for x = (neg ? -X : X); raises TooLarge when the result is too long.
Nat Exp(const Nat& x, bool neg, int p);
// log x for x > 0; the result's sign goes to neg.
Nat Log(const Nat& x, int p, bool& neg);
// sin or cos of x = (neg ? -X : X); the result's sign goes to rneg.
Nat SinCos(const Nat& x, bool neg, bool cosine, int p, bool& rneg);
// tan x; raises DivByZero when the cosine is exactly 0.
Nat Tan(const Nat& x, bool neg, int p, bool& rneg);
// arctan of the magnitude (the caller applies the sign).
Nat Atan(const Nat& x, int p);
// pi * x with extra words for |x| >= 1; argument faults raise BadParameter.
// len is the payload length of the real image of x.
Nat PiTimes(const Nat& x, int len, int p);
// 65536^(2p) / x (the reciprocal at scale p).
Nat Recip(const Nat& x, int p);

}  // namespace kx::tr
