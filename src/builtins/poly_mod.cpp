// Polynomials modulo a prime p below 65536: residues are 16-bit words, every
// product fits a 32-bit intermediate (65520^2 + 65520 < 2^32).
#include <array>
#include <cstring>

#include "builtins/poly.h"

namespace kx::poly {
namespace {

using Buf = std::array<Word, kSlotWords>;

// Does arithmetic on polynomials whose residues follow a modulus word, constant first. Operations
// check their operands against p, work in local buffers and mostly finish in StoreMod, which trims
// leading zeros and writes the header; this is what lets outputs alias inputs. Division is the
// base for the modular power and the gcd, and relies on InvMod, hence on p being prime. Residues
// are expected to lie in 0..p-1.
inline int ModCount(const Word* v) { return IsZero(v) ? 0 : Len(v) - 1; }
inline const Word* Res(const Word* v) { return v + 2; }

void Check(const Word* v, Word p) {
  // Zero carries no modulus word, so it is accepted under whatever p is current.
  if (IsZero(v)) return;
  if (KindOf(v) != kKindPolyMod) Raise(Msg::BadParameter);
  if (v[1] != p || p == 0) Raise(Msg::ModulusMismatch);
}

inline Word AddM(Word a, Word b, Word p) {
  // The sum can reach 2p - 2, beyond 16 bits, so it is formed in 32 bits; one subtraction then
  // suffices.
  uint32_t s = uint32_t(a) + b;
  return Word(s >= p ? s - p : s);
}
inline Word SubM(Word a, Word b, Word p) { return Word(a >= b ? a - b : uint32_t(a) + p - b); }
inline Word MulM(Word a, Word b, Word p) { return Word(uint32_t(a) * b % p); }

void SetOne(Word* out, Word p) {
  out[0] = kKindPolyMod | 2;
  out[1] = p;
  out[2] = 1;
}

}  // namespace

bool IsPrimeWord(uint32_t n) {
  if (n < 2) return false;
  // For a 16-bit n the divisor never passes 255, since 256^2 = 65536.
  for (uint32_t d = 2; d * d <= n; ++d)
    if (n % d == 0) return false;
  return true;
}

Word InvMod(Word a, Word p) {
  if (a == 1) return 1;
  // Extended Euclid on (p, a), keeping only a's Bezout coefficient mod p.
  uint32_t r0 = p, r1 = a, t0 = 0, t1 = 1;
  // Each r stays congruent to its t times a modulo p. For a = 3, p = 7 the remainders run 7, 3, 1,
  // 0 and t runs 0, 1, 5, so the inverse is 5. For a = 0 the loop is skipped and r0 = p raises.
  while (r1 != 0) {
    uint32_t q = r0 / r1;
    uint32_t r2 = r0 - q * r1;
    uint32_t t2 = (t0 + p - uint32_t(uint64_t(q) * t1 % p)) % p;
    r0 = r1; r1 = r2; t0 = t1; t1 = t2;
  }
  if (r0 != 1) Raise(Msg::DivByZero);
  return Word(t0);
}

Word PowWord(Word a, uint32_t e, Word p) {
  uint32_t r = 1 % p, b = a % p;
  while (e) {
    if (e & 1) r = r * b % p;
    b = b * b % p;
    e >>= 1;
  }
  return Word(r);
}

Word Residue(const Word* v, Word m) {
  if (IsZero(v)) return 0;
  if (KindOf(v) != kKindInt) Raise(Msg::BadParameter);
  uint32_t r = 0;
  // Works from the most significant word down; r < m keeps the shifted value within 32 bits. For
  // 70000 (words 4464, 1) and m = 11, r goes 1, then 7; for -70000 the result is 11 - 7 = 4.
  for (int i = Len(v); i >= 1; --i) r = ((r << 16) | v[i]) % m;
  if (IsNeg(v) && r) r = m - r;
  return Word(r);
}

void StoreMod(Word* out, Word p, const Word* r, int n) {
  while (n > 0 && r[n - 1] == 0) --n;
  if (n == 0) { out[0] = 0; return; }
  if (n + 1 > kMaxWords) Raise(Msg::TooLarge);
  // The residues move before the two leading words are written, so r may overlap out. The limit
  // above leaves room for 539 residues, degree 538.
  std::memmove(out + 2, r, size_t(n) * 2);
  out[0] = Word(kKindPolyMod | (n + 1));
  out[1] = p;
}

void ScalarToMod(Word* out, const Word* v, Word p) {
  // Must precede Residue, which would otherwise divide by zero.
  if (p == 0) Raise(Msg::ModulusMismatch);
  Word r = Residue(v, p);
  StoreMod(out, p, &r, 1);
}

void ModNeg(Word* out, const Word* a, Word p) {
  Check(a, p);
  Buf t;
  int n = ModCount(a);
  // A zero residue stays 0, since p - 0 would fall outside 0..p-1.
  for (int i = 0; i < n; ++i) t[i] = Res(a)[i] ? Word(p - Res(a)[i]) : 0;
  StoreMod(out, p, t.data(), n);
}

void ModAdd(Word* out, const Word* a, const Word* b, Word p) {
  Check(a, p); Check(b, p);
  Buf t;
  int na = ModCount(a), nb = ModCount(b), n = na > nb ? na : nb;
  for (int i = 0; i < n; ++i)
    t[i] = AddM(i < na ? Res(a)[i] : 0, i < nb ? Res(b)[i] : 0, p);
  StoreMod(out, p, t.data(), n);
}

void ModSub(Word* out, const Word* a, const Word* b, Word p) {
  Check(a, p); Check(b, p);
  Buf t;
  int na = ModCount(a), nb = ModCount(b), n = na > nb ? na : nb;
  for (int i = 0; i < n; ++i)
    t[i] = SubM(i < na ? Res(a)[i] : 0, i < nb ? Res(b)[i] : 0, p);
  StoreMod(out, p, t.data(), n);
}

void ModMul(Word* out, const Word* a, const Word* b, Word p) {
  Check(a, p); Check(b, p);
  int na = ModCount(a), nb = ModCount(b);
  if (!na || !nb) { out[0] = 0; return; }
  int n = na + nb - 1;
  if (n + 1 > kMaxWords) Raise(Msg::TooLarge);
  // Cleared because the products below accumulate into it.
  Buf t{};
  for (int i = 0; i < na; ++i) {
    uint32_t ai = Res(a)[i];
    if (!ai) continue;
    for (int j = 0; j < nb; ++j) t[i + j] = Word((ai * Res(b)[j] + t[i + j]) % p);
  }
  StoreMod(out, p, t.data(), n);
}

void ModSqr(Word* out, const Word* a, Word p) {
  Check(a, p);
  int na = ModCount(a);
  if (!na) { out[0] = 0; return; }
  int n = 2 * na - 1;
  if (n + 1 > kMaxWords) Raise(Msg::TooLarge);
  Buf t{};
  const Word* r = Res(a);
  if (p == 2) {
    // (sum a_i X^i)^2 = sum a_i X^2i in characteristic 2.
    for (int i = 0; i < na; ++i) t[2 * i] = r[i];
  } else if (na == 2) {
    t[0] = MulM(r[0], r[0], p);
    t[1] = MulM(MulM(r[0], r[1], p), 2, p);
    t[2] = MulM(r[1], r[1], p);
  } else {
    // Each cross product is formed once and doubled. For 1 + 2X + 3X^2 modulo 7 the result is 1,
    // 4, 3, 5, 2.
    for (int i = 0; i < na; ++i) {
      if (!r[i]) continue;
      t[2 * i] = AddM(t[2 * i], MulM(r[i], r[i], p), p);
      Word twice = MulM(r[i], 2, p);
      for (int j = i + 1; j < na; ++j)
        t[i + j] = Word((uint32_t(twice) * r[j] + t[i + j]) % p);
    }
  }
  StoreMod(out, p, t.data(), n);
}

void ModScale(Word* out, const Word* a, Word s, Word p) {
  Check(a, p);
  Buf t;
  int n = ModCount(a);
  for (int i = 0; i < n; ++i) t[i] = MulM(Res(a)[i], s, p);
  StoreMod(out, p, t.data(), n);
}

void ModDivMod(Word* q, Word* r, const Word* a, const Word* b, Word p) {
  Check(a, p); Check(b, p);
  int na = ModCount(a), nb = ModCount(b);
  if (!nb) Raise(Msg::DivByZero);
  // Working on copies lets q or r share storage with a or b.
  Buf rem, quo{};
  std::memcpy(rem.data(), Res(a), size_t(na) * 2);
  if (na < nb) {
    if (r) StoreMod(r, p, rem.data(), na);
    if (q) q[0] = 0;
    return;
  }
  const Word* d = Res(b);
  Word lead = d[nb - 1], inv = InvMod(lead, p);
  if (nb == 1) {
    for (int i = 0; i < na; ++i) quo[i] = MulM(rem[i], inv, p);
    if (q) StoreMod(q, p, quo.data(), na);
    if (r) r[0] = 0;
    return;
  }
  // Each step cancels the top residue. Dividing X^2 + 1 by 2X + 1 modulo 5 uses inv = 3: k = 1
  // gives c = 3 and rem 1, 2, 0; k = 0 gives c = 1 and rem 0, so the quotient is 3X + 1.
  for (int k = na - nb; k >= 0; --k) {
    Word top = rem[k + nb - 1];
    if (!top) continue;
    Word c = lead == 1 ? top : MulM(top, inv, p);
    quo[k] = c;
    for (int j = 0; j < nb; ++j) rem[k + j] = SubM(rem[k + j], MulM(c, d[j], p), p);
  }
  if (q) StoreMod(q, p, quo.data(), na - nb + 1);
  if (r) StoreMod(r, p, rem.data(), nb - 1);
}

void ModPowInt(Word* out, const Word* a, uint32_t n, Word p) {
  Check(a, p);
  if (n == 0) { SetOne(out, p); return; }
  int na = ModCount(a);
  if (!na) { out[0] = 0; return; }
  if (na == 1) {
    // c^(p-1) = 1 for c != 0, so the exponent reduces mod p - 1.
    uint32_t e = p == 2 ? 0 : n % (p - 1u);
    Word c = e == 0 ? 1 : PowWord(Res(a)[0], e, p);
    StoreMod(out, p, &c, 1);
    return;
  }
  if (na == 2 && Res(a)[0] == 0 && Res(a)[1] == 1) {
    // X^n takes n + 1 residues and the modulus word, so n = 538 fills exactly 540 words.
    if (n > 538) Raise(Msg::TooLarge);
    Buf t{};
    t[n] = 1;
    StoreMod(out, p, t.data(), int(n) + 1);
    return;
  }
  // Testing the final degree first also bounds every intermediate power, as degrees only grow; 64
  // bits keep the product from wrapping.
  if (uint64_t(n) * uint64_t(na - 1) > 538) Raise(Msg::TooLarge);
  Buf base, acc;
  CopyValue(base.data(), a);
  // Starting from a accounts for the top bit of n, so the loop begins one bit lower.
  CopyValue(acc.data(), a);
  int top = 31;
  while (!(n >> top & 1)) --top;
  for (int bit = top - 1; bit >= 0; --bit) {
    ModSqr(acc.data(), acc.data(), p);
    if (n >> bit & 1) ModMul(acc.data(), acc.data(), base.data(), p);
  }
  CopyValue(out, acc.data());
}

void ModPowMod(Word* out, const Word* a, const Word* n, const Word* m, Word p) {
  Check(a, p); Check(m, p);
  if (!IsZero(n) && (KindOf(n) != kKindInt || IsNeg(n))) Raise(Msg::BadParameter);
  Buf base, acc;
  ModDivMod(nullptr, base.data(), a, m, p);
  // A nonzero constant m leaves remainder 0 for any a, so this test comes before the exponent 0
  // case.
  if (IsZero(base.data())) { out[0] = 0; return; }
  if (IsZero(n)) { SetOne(out, p); return; }
  CopyValue(acc.data(), base.data());
  int words = Len(n);
  int topbit = 15;
  while (!(n[words] >> topbit & 1)) --topbit;
  for (int w = words; w >= 1; --w) {
    for (int bit = (w == words ? topbit - 1 : 15); bit >= 0; --bit) {
      ModSqr(acc.data(), acc.data(), p);
      // Reducing after each product keeps acc shorter than m. With m of degree d a product has at
      // most 2d - 1 residues, so d up to 270 always fits.
      ModDivMod(nullptr, acc.data(), acc.data(), m, p);
      if (n[w] >> bit & 1) {
        ModMul(acc.data(), acc.data(), base.data(), p);
        ModDivMod(nullptr, acc.data(), acc.data(), m, p);
      }
    }
  }
  CopyValue(out, acc.data());
}

void ModMonic(Word* out, const Word* a, Word p) {
  Check(a, p);
  int n = ModCount(a);
  if (!n) { out[0] = 0; return; }
  Word lead = Res(a)[n - 1];
  if (lead == 1) { CopyValue(out, a); return; }
  ModScale(out, a, InvMod(lead, p), p);
}

void ModGcd(Word* out, const Word* a, const Word* b, Word p) {
  Check(a, p); Check(b, p);
  if (IsZero(a)) { ModMonic(out, b, p); return; }
  if (IsZero(b)) { ModMonic(out, a, p); return; }
  // A nonzero constant divides everything, so the monic gcd is 1.
  if (ModCount(a) == 1 || ModCount(b) == 1) { SetOne(out, p); return; }
  Buf x, y, r;
  CopyValue(x.data(), a);
  CopyValue(y.data(), b);
  for (;;) {
    // If x has the lower degree, this first division just swaps the pair. y is never zero here, as
    // only nonzero remainders are copied into it.
    ModDivMod(nullptr, r.data(), x.data(), y.data(), p);
    if (IsZero(r.data())) break;
    CopyValue(x.data(), y.data());
    CopyValue(y.data(), r.data());
  }
  ModMonic(out, y.data(), p);
}

void ModDiff(Word* out, const Word* a, Word p) {
  // Reports a differing modulus as BadParameter, ahead of the ModulusMismatch that Check would
  // raise.
  if (!IsZero(a) && KindOf(a) == kKindPolyMod && a[1] != p) Raise(Msg::BadParameter);
  Check(a, p);
  int n = ModCount(a);
  if (n <= 1) { out[0] = 0; return; }
  Buf t;
  // Terms whose exponent is a multiple of p vanish, so the degree can drop by more than one: X^3
  // modulo 3 gives 0.
  for (int i = 1; i < n; ++i) t[i - 1] = MulM(Word(i % p), Res(a)[i], p);
  StoreMod(out, p, t.data(), n - 1);
}

Word ModEval(const Word* a, Word x, Word p) {
  Check(a, p);
  int n = ModCount(a);
  uint32_t acc = 0;
  // acc stays below p, so the product and sum fit 32 bits for any word x.
  for (int i = n - 1; i >= 0; --i) acc = (acc * x + Res(a)[i]) % p;
  return Word(acc);
}

void ModToNum(Word* out, const Word* a) {
  int n = ModCount(a);
  if (!n) { out[0] = 0; return; }
  // Residue r becomes the image 0x0001 r (or 0); coefficient k sits at 2 words
  // each at most, so c words plus the count must stay within 540.
  Buf t;
  // w counts payload words including the count, and the next image starts at t[w + 1]. Residues 3,
  // 0, 5 give w = 1 + 2 + 1 + 2 = 6.
  int w = 1;
  t[1] = Word(n);
  for (int i = 0; i < n; ++i) {
    Word r = Res(a)[i];
    if (w + (r ? 2 : 1) > kMaxWords) Raise(Msg::TooLarge);
    if (r) { t[w + 1] = 1; t[w + 2] = r; w += 2; }
    else { t[w + 1] = 0; w += 1; }
  }
  t[0] = Word(kKindPoly | w);
  CopyValue(out, t.data());
}

void NumToMod(Word* out, const Word* a, Word p) {
  if (IsZero(a)) { out[0] = 0; return; }
  if (KindOf(a) != kKindPoly) Raise(Msg::BadParameter);
  int n = a[1];
  Buf t;
  const Word* c = a + 2;
  for (int i = 0; i < n; ++i) {
    t[i] = Residue(c, p);
    c += ImageWords(c);
  }
  // Leading coefficients divisible by p are trimmed here: 7X + 1 modulo 7 becomes the constant 1.
  StoreMod(out, p, t.data(), n);
}

}  // namespace kx::poly
