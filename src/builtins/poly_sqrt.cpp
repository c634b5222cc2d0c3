// modsqrt(: square roots modulo an odd n > 1. One-word n uses 32/64-bit word
// arithmetic; longer n works in the Montgomery form of the modular power
// (n odd makes REDC available), so no product ever exceeds one image. The
// root is Tonelli-Shanks' unless the power of 2 in n - 1 is so high that its
// s^2 squarings would dominate: then Cipolla's method, whose cost does not
// depend on s.
#include <vector>

#include "builtins/breaks.h"
#include "builtins/numtheory_core.h"
#include "builtins/poly.h"
#include "num/kernel.h"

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

// ---- multi-word n ---------------------------------------------------------------

using nat::Nat;

Word ModWord(const Word* x, int len, Word m) {
  uint32_t r = 0;
  for (int i = len - 1; i >= 0; --i) r = ((r << 16) | x[i]) % m;
  return Word(r);
}

// Residues in Montgomery form with the additions Cipolla needs.
struct Ring : nt::MontRing {
  Nat mod;
  explicit Ring(const Nat& m) : MontRing(m), mod(m) {}
  void Add(Nat& r, const Nat& a, const Nat& b) const {  // r may be a or b
    int k = Limbs();
    r.resize(size_t(k));
    nat::Limb c = kern::AddN(r.data(), a.data(), b.data(), k);
    if (c || kern::CmpN(r.data(), mod.data(), k) >= 0) kern::SubN(r.data(), r.data(), mod.data(), k);
  }
  void Sub(Nat& r, const Nat& a, const Nat& b) const {
    int k = Limbs();
    r.resize(size_t(k));
    if (kern::SubN(r.data(), a.data(), b.data(), k)) kern::AddN(r.data(), r.data(), mod.data(), k);
  }
};

// Tonelli-Shanks with z = nonresidue^q, p - 1 = q 2^s (rm in Montgomery
// form); false when the iteration finds no root.
bool Tonelli(Ring& R, const Nat& rm, uint32_t nonresidue, const Nat& q, int s, Nat& x) {
  Nat z = R.Pow(R.To(Nat{nonresidue}), q);
  // x = r^((q+1)/2) and t = r^q from one power y = r^((q-1)/2).
  Nat h = q;
  nat::ShiftRight(h, 1);
  Nat y = h.empty() ? R.One() : R.Pow(rm, h), t;
  R.Mul(x, y, rm);
  R.Mul(t, x, y);
  int m = s;
  Nat u, b;
  while (t != R.One()) {
    bi::PollBreak();
    int i = 0;
    u = t;
    while (u != R.One() && i < m) {
      R.Sqr(u, u);
      ++i;
    }
    if (i == m) return false;
    b = z;
    for (int j = 0; j + i + 1 < m; ++j) R.Sqr(b, b);
    R.Mul(x, x, b);
    R.Sqr(z, b);
    R.Mul(t, t, z);
    m = i;
  }
  return true;
}

// Cipolla: for the least c >= 1 with (c^2 - r / p) = -1, x = (c + w)^((p+1)/2)
// in F_p[w] with w^2 = c^2 - r. False when no such c is found below 65536.
bool Cipolla(Ring& R, const Nat& r, const Word* n, Nat& x) {
  const Nat& p = R.mod;
  std::vector<Word> wi(kSlotWords);
  Nat d;
  uint32_t c = 1;
  for (;; ++c) {
    if (c >= 65536) return false;
    bi::PollBreak();
    Nat cc{uint64_t(c) * c};
    cc = nat::Mod(cc, p);
    if (nat::Cmp(cc, r) < 0) nat::AddTo(cc, p);
    d = nat::Sub(cc, r);
    if (d.empty()) continue;
    nt::Put(wi.data(), d);
    if (nt::Kro(wi.data(), n) == -1) break;
  }
  Nat wm = R.To(d), cm = R.To(Nat{c});
  Nat e = p;
  nat::AddSmall(e, 1);
  nat::ShiftRight(e, 1);
  // (A + B w) from the top bit of e down; the top bit gives c + w itself.
  Nat A = cm, B = R.One(), a2, b2, ab, t1, t2;
  for (int i = nat::BitLen(e) - 2; i >= 0; --i) {
    bi::PollBreak();
    // (A + B w)^2 = (A^2 + w B^2) + 2 A B w
    R.Sqr(a2, A);
    R.Sqr(b2, B);
    R.Mul(ab, A, B);
    R.Mul(t1, b2, wm);
    R.Add(A, a2, t1);
    R.Add(B, ab, ab);
    if ((e[size_t(i / 64)] >> (i % 64)) & 1) {
      // (A + B w)(c + w) = (A c + w B) + (A + B c) w
      R.Mul(t1, A, cm);
      R.Mul(t2, B, wm);
      R.Mul(ab, B, cm);
      R.Add(B, A, ab);
      R.Add(A, t1, t2);
    }
  }
  x = A;
  return true;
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
  Nat p = nt::Mag(n);
  Nat r = nat::Mod(nt::Mag(a), p);
  if (IsNeg(a) && !r.empty()) r = nat::Sub(p, r);  // the residue `@` gives
  if (r.empty()) { out[0] = 0; return; }
  Ring R(p);
  Nat rm = R.To(r), x;
  if ((n[1] & 3) == 3) {
    Nat e = p;
    nat::AddSmall(e, 1);
    nat::ShiftRight(e, 2);
    x = R.Pow(rm, e);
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
      return s * JacobiWord(ModWord(n + 1, nl, Word(c)), c);
    });
    if (!z0) Raise(Msg::BadParameter);
    Nat q = p;
    nat::SubSmall(q, 1);
    int s = 0;
    while (!(q[0] & 1)) {
      nat::ShiftRight(q, 1);
      ++s;
    }
    // Tonelli-Shanks' loop costs up to s^2/2 squarings, Cipolla about six
    // products per bit of p.
    bool ok = int64_t(s) * s > 6 * int64_t(nat::BitLen(p)) ? Cipolla(R, r, n, x) : Tonelli(R, rm, z0, q, s, x);
    if (!ok) Raise(Msg::BadParameter);
  }
  Nat check;
  R.Sqr(check, x);
  if (check != rm) Raise(Msg::BadParameter);  // r is no square modulo n
  nt::Put(out, R.From(x));
}

}  // namespace kx::poly
