// modsqrt(: square roots modulo an odd n > 1 by Tonelli-Shanks. One-word n
// uses 32/64-bit word arithmetic; longer n works in Montgomery form on 16-bit
// limbs (n odd makes REDC available), so no product ever exceeds one image.
#include <vector>

#include "builtins/poly.h"

namespace kx::poly {
namespace {

// Jacobi symbol (a/n) for odd n > 0.
int JacobiWord(uint32_t a, uint32_t n) {
  int s = 1;
  a %= n;
  while (a) {
    while (!(a & 1)) {
      a >>= 1;
      uint32_t r = n & 7;
      if (r == 3 || r == 5) s = -s;
    }
    std::swap(a, n);
    if ((a & 3) == 3 && (n & 3) == 3) s = -s;
    a %= n;
  }
  return n == 1 ? s : 0;
}

uint64_t PowMod64(uint64_t b, uint64_t e, uint64_t m) {
  uint64_t r = 1 % m;
  b %= m;
  while (e) {
    if (e & 1) r = r * b % m;
    b = b * b % m;
    e >>= 1;
  }
  return r;
}

// Least n >= 2 with (n/p) = -1, searched below min(p, 65536); 0 if none.
// An odd square p has no such n at all, hence the bound.
template <class JacobiFn>
uint32_t NonResidue(uint32_t limit, JacobiFn jac) {
  for (uint32_t n = 2; n < limit && n < 65536; ++n)
    if (jac(n) == -1) return n;
  return 0;
}

// ---- Montgomery arithmetic modulo an odd multi-word n -------------------------
using Limbs = std::vector<Word>;

struct Mont {
  Limbs n;
  int k;
  Word ninv;  // -n^-1 mod 2^16
  Limbs one;  // R mod n
  Limbs r2;   // R^2 mod n

  explicit Mont(const Limbs& mod) : n(mod), k(int(mod.size())) {
    uint32_t inv = 1;  // Newton iteration for n^-1 mod 2^16
    for (int i = 0; i < 5; ++i) inv = inv * (2 - n[0] * inv);
    ninv = Word(0x10000u - (inv & 0xFFFF));
    Limbs x(k, 0);
    x[0] = 1;
    for (int i = 0; i < 16 * k; ++i) Double(x);
    one = x;
    for (int i = 0; i < 16 * k; ++i) Double(x);
    r2 = x;
  }
  bool GeN(const Limbs& x, Word carry) const {
    if (carry) return true;
    for (int i = k - 1; i >= 0; --i)
      if (x[i] != n[i]) return x[i] > n[i];
    return true;
  }
  void SubN(Limbs& x) const {
    int32_t br = 0;
    for (int i = 0; i < k; ++i) {
      int32_t d = int32_t(x[i]) - n[i] - br;
      br = d < 0;
      x[i] = Word(d);
    }
  }
  void Double(Limbs& x) const {  // x := 2x mod n, x < n
    Word carry = 0;
    for (int i = 0; i < k; ++i) {
      Word c = x[i] >> 15;
      x[i] = Word(x[i] << 1 | carry);
      carry = c;
    }
    if (GeN(x, carry)) SubN(x);
  }
  Limbs Mul(const Limbs& a, const Limbs& b) const {  // a b R^-1 mod n (CIOS)
    std::vector<uint32_t> t(k + 2, 0);
    for (int i = 0; i < k; ++i) {
      uint32_t c = 0;
      for (int j = 0; j < k; ++j) {
        uint32_t s = t[j] + uint32_t(a[j]) * b[i] + c;
        t[j] = s & 0xFFFF;
        c = s >> 16;
      }
      uint32_t s = t[k] + c;
      t[k] = s & 0xFFFF;
      t[k + 1] = s >> 16;
      Word m = Word(t[0] * ninv);
      c = (t[0] + uint32_t(m) * n[0]) >> 16;
      for (int j = 1; j < k; ++j) {
        uint32_t u = t[j] + uint32_t(m) * n[j] + c;
        t[j - 1] = u & 0xFFFF;
        c = u >> 16;
      }
      s = t[k] + c;
      t[k - 1] = s & 0xFFFF;
      t[k] = t[k + 1] + (s >> 16);
    }
    Limbs r(k);
    for (int i = 0; i < k; ++i) r[i] = Word(t[i]);
    if (GeN(r, Word(t[k]))) SubN(r);
    return r;
  }
  Limbs To(const Limbs& a) const { return Mul(a, r2); }
  Limbs From(const Limbs& a) const {
    Limbs u(k, 0);
    u[0] = 1;
    return Mul(a, u);
  }
  // b^e with e given as magnitude words (b in Montgomery form).
  Limbs Pow(const Limbs& b, const Limbs& e) const {
    Limbs r = one;
    for (int i = int(e.size()) - 1; i >= 0; --i)
      for (int bit = 15; bit >= 0; --bit) {
        r = Mul(r, r);
        if (e[i] >> bit & 1) r = Mul(r, b);
      }
    return r;
  }
  // x mod n for any magnitude x.
  Limbs Reduce(const Word* x, int len) const {
    Limbs acc(k, 0);
    for (int i = len - 1; i >= 0; --i) {
      for (int s = 0; s < 16; ++s) Double(acc);
      Limbs w(k, 0);
      w[0] = x[i];
      // acc + w, then one conditional subtraction (w < 2^16 <= n).
      uint32_t c = 0;
      for (int j = 0; j < k; ++j) {
        uint32_t s = uint32_t(acc[j]) + w[j] + c;
        acc[j] = Word(s);
        c = s >> 16;
      }
      if (GeN(acc, Word(c))) SubN(acc);
    }
    return acc;
  }
};

void ShiftRight(Limbs& x, int s) {
  for (; s > 0; --s) {
    for (size_t i = 0; i < x.size(); ++i)
      x[i] = Word(x[i] >> 1 | (i + 1 < x.size() ? x[i + 1] << 15 : 0));
  }
}
void AddOne(Limbs& x) {
  for (auto& w : x)
    if (++w != 0) return;
  x.push_back(1);
}
bool IsZeroL(const Limbs& x) {
  for (Word w : x)
    if (w) return false;
  return true;
}

void StoreInt(Word* out, const Limbs& x) {
  int n = int(x.size());
  while (n > 0 && x[n - 1] == 0) --n;
  for (int i = 0; i < n; ++i) out[1 + i] = x[i];
  out[0] = Word(n);
}

Word ModWord(const Limbs& x, Word m) {
  uint32_t r = 0;
  for (int i = int(x.size()) - 1; i >= 0; --i) r = ((r << 16) | x[i]) % m;
  return Word(r);
}

}  // namespace

bool SqrtModWord(uint32_t r, uint32_t n, uint32_t& x) {
  r %= n;
  if (r == 0) { x = 0; return true; }
  if ((n & 3) == 3) {
    x = uint32_t(PowMod64(r, (n + 1) / 4, n));
  } else {
    uint32_t z0 = NonResidue(n, [n](uint32_t a) { return JacobiWord(a, n); });
    if (!z0) return false;
    uint32_t q = n - 1, s = 0;
    while (!(q & 1)) { q >>= 1; ++s; }
    uint64_t z = PowMod64(z0, q, n), t = PowMod64(r, q, n);
    uint64_t y = PowMod64(r, (q + 1) / 2, n);
    uint32_t m = s;
    while (t != 1) {
      uint32_t i = 0;
      uint64_t u = t;
      while (u != 1 && i < m) { u = u * u % n; ++i; }
      if (i == m) return false;
      uint64_t b = z;
      for (uint32_t j = 0; j + i + 1 < m; ++j) b = b * b % n;
      y = y * b % n;
      z = b * b % n;
      t = t * z % n;
      m = i;
    }
    x = uint32_t(y);
  }
  return uint64_t(x) * x % n == r;
}

void ModSqrt(Word* out, const Word* a, const Word* n) {
  if (!IsZero(a) && KindOf(a) != kKindInt) Raise(Msg::BadParameter);
  if (IsZero(n) || KindOf(n) != kKindInt || IsNeg(n) || !(n[1] & 1)) Raise(Msg::BadParameter);
  int nl = Len(n);
  if (nl == 1) {
    if (n[1] < 3) Raise(Msg::BadParameter);
    uint32_t x;
    if (!SqrtModWord(Residue(a, n[1]), n[1], x)) Raise(Msg::BadParameter);
    out[0] = x ? 1 : 0;
    out[1] = Word(x);
    return;
  }
  Limbs mod(n + 1, n + 1 + nl);
  Mont M(mod);
  Limbs r = M.Reduce(a + 1, IsZero(a) ? 0 : Len(a));
  if (IsNeg(a) && !IsZeroL(r)) {  // r := n - r
    Limbs t = mod;
    int32_t br = 0;
    for (int i = 0; i < nl; ++i) {
      int32_t d = int32_t(t[i]) - r[i] - br;
      br = d < 0;
      t[i] = Word(d);
    }
    r = t;
  }
  if (IsZeroL(r)) { out[0] = 0; return; }
  Limbs rm = M.To(r), x;
  if ((n[1] & 3) == 3) {
    Limbs e = mod;
    AddOne(e);
    ShiftRight(e, 2);
    x = M.Pow(rm, e);
  } else {
    uint32_t z0 = NonResidue(65536, [&](uint32_t c) {
      // (c/n) = (n mod c / c) adjusted by reciprocity after removing 2s.
      int s = 1;
      while (!(c & 1)) {
        c >>= 1;
        Word r8 = n[1] & 7;
        if (r8 == 3 || r8 == 5) s = -s;
      }
      if (c == 1) return s;
      if ((c & 3) == 3 && (n[1] & 3) == 3) s = -s;
      return s * JacobiWord(ModWord(mod, Word(c)), c);
    });
    if (!z0) Raise(Msg::BadParameter);
    Limbs q = mod;
    q[0] &= 0xFFFE;
    int s = 0;
    while (!(q[0] & 1)) {
      ShiftRight(q, 1);
      ++s;
    }
    Limbs zl(nl, 0);
    zl[0] = Word(z0);
    Limbs z = M.Pow(M.To(zl), q), t = M.Pow(rm, q);
    Limbs q1 = q;
    AddOne(q1);
    ShiftRight(q1, 1);
    x = M.Pow(rm, q1);
    int m = s;
    while (t != M.one) {
      int i = 0;
      Limbs u = t;
      while (u != M.one && i < m) { u = M.Mul(u, u); ++i; }
      if (i == m) Raise(Msg::BadParameter);
      Limbs b = z;
      for (int j = 0; j + i + 1 < m; ++j) b = M.Mul(b, b);
      x = M.Mul(x, b);
      z = M.Mul(b, b);
      t = M.Mul(t, z);
      m = i;
    }
  }
  if (M.Mul(x, x) != rm) Raise(Msg::BadParameter);
  StoreInt(out, M.From(x));
}

}  // namespace kx::poly
