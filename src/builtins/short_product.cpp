#include "builtins/short_product.h"

#include <algorithm>

#include "num/kernel.h"

namespace kx::nat {

Nat FMulShort(const Nat& a, const Nat& b, int p) {
  const Nat& s = a.size() <= b.size() ? a : b;
  const Nat& l = a.size() <= b.size() ? b : a;
  const long bits = 16L * p;
  const int ls = int(s.size()), ll = int(l.size());
  // The cut m (limbs) keeps at least 128 bits of the kept part below the
  // result, where the left-out partial products land.
  const long m = bits / 64 - 2;
  if (!short_products || ls == 0 || m <= 0 || m + 4 > long(ll) + ls) return FMul(a, b, p);
  // h := sum of s[j] * l[i] * B^(i+j-m) over i + j >= m.
  const int hn = ll + ls - int(m);
  thread_local Nat h;
  h.assign(size_t(hn), 0);
  for (int j = 0; j < ls; ++j) {
    const int i0 = int(std::max<long>(0, m - j));
    if (i0 >= ll) continue;
    const int at = i0 + j - int(m);
    h[size_t(ll + j - int(m))] = kern::AddMul1(h.data() + at, l.data() + i0, ll - i0, s[size_t(j)]);
  }
  // The partial products left out sum to less than ls B^(m+1), that is
  // ls B in units of B^m. The result is floor(h / 2^sh) unless h's bits
  // below 2^sh (limbs 0 and 1, and limb 2's low `part` bits) come within
  // that of a carry: then limb 2's part is all ones and limbs 0 and 1 lie
  // within 2 ls B of 2^128.
  const long sh = bits - 64 * m;  // 128 to 176
  const int whole = int(sh / 64), part = int(sh % 64);
  const kern::Limb mask = part ? (kern::Limb(1) << part) - 1 : 0;
  const kern::DLimb room = ~((kern::DLimb(h[1]) << 64) | h[0]);  // 2^128 - 1 - low
  const kern::DLimb bound = kern::DLimb(2 * kern::Limb(ls)) << 64;
  if ((h[2] & mask) == mask && room < bound) return FMul(a, b, p);
  Nat r(h.begin() + whole, h.end());
  ShiftRight(r, part);
  Trim(r);
  return r;
}

}  // namespace kx::nat
