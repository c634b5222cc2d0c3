#include "builtins/numtheory_core.h"

#include <algorithm>
#include <cstring>

#include "builtins/breaks.h"
#include "builtins/constants.h"
#include "num/integer.h"
#include "num/kernel.h"

namespace kx::nt {

using nat::Limb;
using nat::Nat;
using u128 = unsigned __int128;

Nat Mag(const Word* v) { return nat::FromWords(v + 1, Len(v)); }

Nat IntPartMag(const Word* v, int point) {
  if (KindOf(v) != kKindReal) return Mag(v);
  int n = Len(v);
  return n <= point ? Nat{} : nat::FromWords(v + 1 + point, n - point);
}

void Put(Word* out, const Nat& m, bool neg, Word kind) {
  int n = nat::WordLen(m);
  if (n > kMaxWords) Raise(Msg::TooLarge);
  if (n == 0) { out[0] = 0; return; }
  nat::ToWords(m, out + 1);
  out[0] = Word(kind | n | (neg ? kSignBit : 0));
}

void PutU64(Word* out, uint64_t x, bool neg) { Put(out, nat::FromU64(x), neg); }

static Nat IntArg(const Word* v) {
  if (KindOf(v) != kKindInt) Raise(Msg::BadParameter);
  return Mag(v);
}

void ISqrt(Word* out, const Word* x, Word* rem) {
  if (IsNeg(x)) Raise(Msg::BadParameter);
  Nat n = IntArg(x), rm, r = nat::SqrtRem(n, rem ? &rm : nullptr);
  if (rem) Put(rem, rm);
  Put(out, r);
}

// ---- Kronecker symbol --------------------------------------------------------

static unsigned Low(const Nat& a) { return a.empty() ? 0 : unsigned(a[0] & 0xFFFF); }
static bool IsOne(const Nat& a) { return a.size() == 1 && a[0] == 1; }

int Kro(const Word* aw, const Word* bw) {
  Nat x = IntArg(aw), y = IntArg(bw);
  bool aneg = IsNeg(aw), bneg = IsNeg(bw);
  if (x.empty() || y.empty() || ((Low(x) & 1) == 0 && (Low(y) & 1) == 0)) return 0;
  int t = 1;
  if (aneg) {
    if (bneg) t = -t;
    while ((Low(y) & 1) == 0) {
      unsigned r = Low(x) & 7;
      if (r == 3) t = -t;
      else if (r != 7) Raise(Msg::BadParameter);
      nat::ShiftRight(y, 1);
    }
    if ((Low(y) & 3) == 3) t = -t;
  }
  while ((Low(y) & 1) == 0) {
    unsigned r = Low(x) & 7;
    if (r == 5) t = -t;
    else if (r != 1) Raise(Msg::BadParameter);
    nat::ShiftRight(y, 1);
  }
  for (;;) {
    if (IsOne(y)) return t;
    x = nat::Mod(x, y);
    if (x.empty()) return 0;
    int z = 0;
    while (((x[size_t(z / 64)] >> (z % 64)) & 1) == 0) ++z;
    if (z) {
      nat::ShiftRight(x, z);
      unsigned r = Low(y) & 7;
      if ((z & 1) && (r == 3 || r == 5)) t = -t;
    }
    if (IsOne(x)) return t;
    if ((Low(x) & 3) == 3 && (Low(y) & 3) == 3) t = -t;
    std::swap(x, y);
  }
}

// ---- primes ------------------------------------------------------------------

uint32_t Prm(int n) {
  if (n < 0 || n > constants::kPrimesBelow65536 + constants::kTableBEntries)
    Raise(Msg::BadParameter);
  if (n == 0) return 1;
  if (n <= constants::kPrimesBelow65536) return constants::PrimeA(n);
  return constants::PrimeB(n - constants::kPrimesBelow65536 - 1);
}

namespace {

// Divisibility by an odd prime without a division: n * p^-1 mod 2^32 is at
// most (2^32 - 1) / p exactly when p divides n (and is then n / p).
struct OddPrime {
  uint32_t p, inv, lim;
};
constexpr int kOddPrimes = 6541;  // 3 .. 65521
constexpr int kTrial = 256;       // 3 .. 1621: beyond the cube root of 2^32

const OddPrime* OddPrimes() {
  static const std::vector<OddPrime> t = [] {
    std::vector<OddPrime> v;
    std::vector<bool> comp(65536, false);
    for (uint32_t c = 3; c < 65536; c += 2) {
      if (comp[c]) continue;
      for (uint32_t j = c * c; j < 65536; j += 2 * c) comp[j] = true;
      uint32_t inv = c;  // Newton: inv = c^-1 mod 2^32
      for (int i = 0; i < 5; ++i) inv *= 2 - c * inv;
      v.push_back({c, inv, 0xFFFFFFFFu / c});
    }
    return v;
  }();
  return t.data();
}

inline bool Divides(const OddPrime& t, uint32_t n) { return n * t.inv <= t.lim; }

// Montgomery arithmetic modulo an odd n < 2^32 with R = 2^32.
struct Mont32 {
  uint32_t n, inv;
  explicit Mont32(uint32_t m) : n(m), inv(m) {
    for (int i = 0; i < 5; ++i) inv *= 2 - n * inv;
  }
  // t * R^-1 mod n for t < n * 2^32: the low halves of t and q n agree.
  uint32_t Redc(uint64_t t) const {
    uint32_t q = uint32_t(t) * inv;
    int64_t u = int64_t(t >> 32) - int64_t((uint64_t(q) * n) >> 32);
    return uint32_t(u < 0 ? u + n : u);
  }
  uint32_t Mul(uint32_t a, uint32_t b) const { return Redc(uint64_t(a) * b); }
  uint32_t To(uint32_t a) const { return uint32_t((uint64_t(a) << 32) % n); }
};

// Deterministic below 2^32 with the bases 2, 7, 61.
bool IsPrime32(uint64_t n64) {
  if (n64 < 2) return false;
  uint32_t n = uint32_t(n64);
  if ((n & 1) == 0) return n == 2;
  const OddPrime* tab = OddPrimes();
  for (int i = 0; i < 24; ++i) {  // 3 .. 97
    if (tab[i].p == n) return true;
    if (Divides(tab[i], n)) return false;
  }
  if (n < 101u * 101u) return true;
  Mont32 m(n);
  uint32_t one = m.To(1), minus1 = n - one;
  uint32_t d = n - 1;
  int s = __builtin_ctz(d);
  d >>= s;
  for (uint32_t a : {2u, 7u, 61u}) {
    uint32_t b = m.To(a), x = one;
    for (uint32_t e = d; e; e >>= 1, b = m.Mul(b, b))
      if (e & 1) x = m.Mul(x, b);
    if (x == one || x == minus1) continue;
    bool comp = true;
    for (int i = 1; i < s && comp; ++i) {
      x = m.Mul(x, x);
      if (x == minus1) comp = false;
    }
    if (comp) return false;
  }
  return true;
}

}  // namespace

void PrmDiv(Word* out, const Word* nw) {
  Nat n = IntArg(nw);
  if (n.size() <= 1 && (n.empty() || n[0] < (1ull << 32))) {
    uint32_t v = n.empty() ? 0 : uint32_t(n[0]);
    if (v <= 3) { PutU64(out, v); return; }
    if ((v & 1) == 0) { PutU64(out, 2); return; }
    // The table primes in order, stopping once the quotient falls below the
    // prime; a prime v (tested first) has no factor to find.
    if (v > 1000000 && IsPrime32(v)) { PutU64(out, v); return; }
    const OddPrime* tab = OddPrimes();
    for (int i = 0; i < kOddPrimes; ++i) {
      const OddPrime& t = tab[i];
      if (uint64_t(t.p) * t.p > v) break;
      if (Divides(t, v)) { PutU64(out, t.p); return; }
    }
    PutU64(out, v);
    return;
  }
  // At least 2^32: every prime of both tables.
  for (int i = 1; i <= constants::kPrimesBelow65536; ++i) {
    uint32_t p = constants::PrimeA(i);
    if (nat::ModSmall(n, p) == 0) { PutU64(out, p); return; }
  }
  for (int i = 0; i < constants::kTableBEntries; ++i) {
    uint32_t p = constants::PrimeB(i);
    if (nat::ModSmall(n, p) == 0) { PutU64(out, p); return; }
  }
  if (nat::BitLen(n) <= 34) Put(out, n);  // no factor below 2^17: prime
  else out[0] = 0;
}

uint64_t NextPrime32(uint64_t x) {
  if (x < 2) return 2;
  if (x < 65521) {
    int lo = 1, hi = constants::kPrimesBelow65536;  // first entry > x
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      if (constants::PrimeA(mid) > x) hi = mid; else lo = mid + 1;
    }
    return constants::PrimeA(lo);
  }
  if (x < 65537) return 65537;
  // Wheel mod 30 over candidates, Miller-Rabin on the survivors.
  static const uint8_t kStep[30] = {1, 6, 5, 4, 3, 2, 1, 4, 3, 2, 1, 2, 1, 4, 3,
                                    2, 1, 2, 1, 4, 3, 2, 1, 6, 5, 4, 3, 2, 1, 2};
  for (uint64_t c = x + 1;; ) {
    unsigned r = unsigned(c % 30);
    bool cand = r == 1 || r == 7 || r == 11 || r == 13 || r == 17 || r == 19 || r == 23 || r == 29;
    if (!cand) { c += kStep[r]; continue; }
    if (c > 0xFFFFFFFFull) return 0;
    if (IsPrime32(c)) return c;
    c += kStep[r];
  }
}

void NxtPrm(Word* out, const Word* x) {
  if (Len(x) >= 3) { out[0] = 0; return; }
  Nat m = Mag(x);
  PutU64(out, NextPrime32(m.empty() ? 0 : m[0]));
}

namespace {

uint64_t Gcd64(uint64_t a, uint64_t b) {
  while (b) { uint64_t t = a % b; a = b; b = t; }
  return a;
}

// A nontrivial factor of an odd composite n < 2^32 that is not a square
// (Brent's variant of Pollard's rho).
uint32_t Rho(uint32_t n) {
  for (uint64_t c = 1;; ++c) {
    uint64_t y = 2, x = 2, q = 1, g = 1, ys = 2;
    auto f = [&](uint64_t v) { return (v * v + c) % n; };
    for (uint64_t r = 1; g == 1; r <<= 1) {
      x = y;
      for (uint64_t i = 0; i < r; ++i) y = f(y);
      for (uint64_t k = 0; k < r && g == 1; k += 64) {
        ys = y;
        for (uint64_t i = 0; i < 64 && i < r - k; ++i) {
          y = f(y);
          q = q * (x > y ? x - y : y - x) % n;
        }
        g = Gcd64(q, n);
      }
    }
    if (g == n) {
      do {
        ys = f(ys);
        g = Gcd64(x > ys ? x - ys : ys - x, n);
      } while (g == 1);
    }
    if (g != n) return uint32_t(g);
  }
}

// The prime factorisation of n >= 1 (at most 9 distinct primes below 2^32).
struct Factors {
  uint32_t p[12];
  int e[12];
  int k = 0;
  void Add(uint32_t q, int m) {
    for (int i = 0; i < k; ++i)
      if (p[i] == q) { e[i] += m; return; }
    p[k] = q;
    e[k++] = m;
  }
};

// Splits c (no prime factor below 1627, so at most two prime factors).
void SplitLarge(uint32_t c, Factors& f) {
  if (c == 1) return;
  if (IsPrime32(c)) { f.Add(c, 1); return; }
  uint32_t r = uint32_t(__builtin_sqrt(double(c)));
  while (uint64_t(r) * r > c) --r;
  while (uint64_t(r + 1) * (r + 1) <= c) ++r;
  if (uint64_t(r) * r == c) { f.Add(r, 2); return; }
  uint32_t q = Rho(c);
  f.Add(q, 1);
  f.Add(c / q, 1);
}

Factors Factor(uint32_t n) {
  Factors f;
  int z = __builtin_ctz(n);
  if (z) { f.Add(2, z); n >>= z; }
  const OddPrime* tab = OddPrimes();
  for (int i = 0; i < kTrial; ++i) {
    const OddPrime& t = tab[i];
    if (uint64_t(t.p) * t.p > n) break;
    if (n * t.inv > t.lim) continue;
    int m = 0;
    do { n = n * t.inv; ++m; } while (n * t.inv <= t.lim);
    f.Add(t.p, m);
  }
  if (n > 1 && uint64_t(1627) * 1627 > n) f.Add(n, 1);  // what is left is prime
  else SplitLarge(n, f);
  return f;
}

}  // namespace

int Moeb(uint32_t n) {
  Factors f = Factor(n);
  for (int i = 0; i < f.k; ++i)
    if (f.e[i] > 1) return 0;
  return (f.k & 1) ? -1 : 1;
}

uint32_t Eul(uint32_t n) {
  Factors f = Factor(n);
  uint32_t r = 1;
  for (int i = 0; i < f.k; ++i) {
    r *= f.p[i] - 1;
    for (int j = 1; j < f.e[i]; ++j) r *= f.p[i];
  }
  return r;
}

// ---- modular power -------------------------------------------------------------

MontRing::MontRing(const Nat& mod)
    : k_(int(mod.size())),
      m_(mod),
      t_(size_t(2 * k_)),
      ws_(size_t(std::max(kern::MulScratch(k_, k_), kern::SqrScratch(k_)))) {
  Limb inv = 1;  // Newton: inv = m0^-1 mod 2^64
  for (int i = 0; i < 6; ++i) inv *= 2 - m_[0] * inv;
  minv_ = Limb(0) - inv;
  Nat one{1};
  nat::ShiftLeft(one, 64 * k_);
  one_ = Full(nat::Mod(one, m_));
}

Nat MontRing::Full(Nat v) const {
  v.resize(size_t(k_), 0);
  return v;
}

void MontRing::Mul(Nat& r, const Nat& a, const Nat& b) {
  kern::Mul(t_.data(), a.data(), k_, b.data(), k_, ws_.data());
  r.resize(size_t(k_));
  kern::Redc(r.data(), t_.data(), m_.data(), k_, minv_);
}

void MontRing::Sqr(Nat& r, const Nat& a) {
  kern::Sqr(t_.data(), a.data(), k_, ws_.data());
  r.resize(size_t(k_));
  kern::Redc(r.data(), t_.data(), m_.data(), k_, minv_);
}

Nat MontRing::To(const Nat& x) const {
  Nat v = x;
  nat::ShiftLeft(v, 64 * k_);
  return Full(nat::Mod(v, m_));
}

Nat MontRing::From(const Nat& x) {
  std::fill(t_.begin(), t_.end(), 0);
  std::copy(x.begin(), x.end(), t_.begin());
  Nat r(static_cast<size_t>(k_), 0);
  kern::Redc(r.data(), t_.data(), m_.data(), k_, minv_);
  nat::Trim(r);
  return r;
}

Nat MontRing::Pow(const Nat& b, const Nat& e) {
  // Windows of kW bits with a table of the odd powers b^1 .. b^(2^kW - 1):
  // the width that minimises 2^(kW-1) table products plus bits/(kW+1)
  // window products (5 at 600 bits, 7 at 4,000).
  const int bits = nat::BitLen(e);
  int kW = 1;
  while (kW < 8 && (1 << kW) + bits / (kW + 2) < (1 << (kW - 1)) + bits / (kW + 1)) ++kW;
  std::vector<Nat> tab(size_t(1) << (kW - 1), Nat(size_t(k_)));
  tab[0] = b;
  Nat b2(static_cast<size_t>(k_), 0);
  Sqr(b2, tab[0]);
  for (size_t i = 1; i < tab.size(); ++i) Mul(tab[i], tab[i - 1], b2);
  Nat acc = one_;
  int bit = bits - 1;
  auto ebit = [&e](int i) { return int((e[size_t(i / 64)] >> (i % 64)) & 1); };
  bool started = false;
  while (bit >= 0) {
    bi::PollBreak();
    if (!ebit(bit)) {
      if (started) Sqr(acc, acc);
      --bit;
      continue;
    }
    int lo = std::max(0, bit - kW + 1);
    while (!ebit(lo)) ++lo;
    int val = 0;
    for (int i = bit; i >= lo; --i) val = val << 1 | ebit(i);
    if (started) {
      for (int i = bit; i >= lo; --i) Sqr(acc, acc);
      Mul(acc, acc, tab[size_t(val >> 1)]);
    } else {
      acc = tab[size_t(val >> 1)];
      started = true;
    }
    bit = lo - 1;
  }
  return acc;
}

namespace {

Nat PowPlain(const Nat& b, const Nat& e, const Nat& mod) {
  Nat acc{1};
  for (int i = nat::BitLen(e) - 1; i >= 0; --i) {
    bi::PollBreak();
    acc = nat::Mod(nat::Sqr(acc), mod);
    if ((e[size_t(i / 64)] >> (i % 64)) & 1) acc = nat::Mod(nat::Mul(acc, b), mod);
  }
  return acc;
}

// A modulus of up to 270 words keeps every square and product of two
// residues within 540 words; above that a running value of 271 words or
// more no longer squares.
constexpr int kFreeModulusWords = kMaxWords / 2;

// b^n mod m by the binary method of the definition on images, with its
// squares and products checked as the kernel checks them: for a modulus
// above 270 words the power fails with "数値が大き過ぎます" at the first
// running value that is too long to square (or to multiply by b or b^3).
// b is |a| mod m; n > 0.
Nat PowDefinition(const Word* b, const Word* n, const Word* m) {
  std::vector<Word> xs(kSlotWords), cs(kSlotWords);
  Word* x = xs.data();
  Word* b3 = cs.data();
  auto square = [m](Word* v) {
    bi::PollBreak();
    ki::Sqr(v, 0);
    ki::RemOnly(v, m);
  };
  auto times = [m](Word* v, const Word* f) {
    ki::Mul(v, f, 0);
    ki::RemOnly(v, m);
  };
  CopyValue(x, b);
  const int words = Len(n);
  const Word top = n[words];
  for (int bit = 14 - __builtin_clz(top) + 16; bit >= 0; --bit) {
    square(x);
    if (top >> bit & 1) times(x, b);
  }
  if (words > 1) {
    CopyValue(b3, b);
    square(b3);
    times(b3, b);
    auto nbit = [n](int i) { return n[1 + i / 16] >> (i % 16) & 1; };
    for (int i = 16 * (words - 1) - 1; i >= 0;) {
      if (!nbit(i)) {
        square(x);
        --i;
      } else if (i == 0) {
        square(x);
        times(x, b);
        --i;
      } else {
        square(x);
        if (nbit(i - 1)) {
          square(x);
          times(x, b3);
        } else {
          times(x, b);
          square(x);
        }
        i -= 2;
      }
    }
  }
  return Mag(x);
}

}  // namespace

void ModPow(Word* out, const Word* a, const Word* n, const Word* m) {
  if (KindOf(a) != kKindInt || KindOf(n) != kKindInt || KindOf(m) != kKindInt || IsNeg(n) ||
      IsNeg(m) || IsZero(m))
    Raise(Msg::BadParameter);
  Nat mod = Mag(m), e = Mag(n);
  if (e.empty()) { PutU64(out, 1); return; }
  Nat b = nat::Mod(Mag(a), mod);
  if (b.empty()) { out[0] = 0; return; }
  Nat r;
  if (Len(m) > kFreeModulusWords) {
    std::vector<Word> bw(kSlotWords);
    Put(bw.data(), b);
    r = PowDefinition(bw.data(), n, m);
  } else if ((mod[0] & 1) && mod.size() >= 2) {
    MontRing ring(mod);
    r = ring.From(ring.Pow(ring.To(b), e));
  } else {
    r = PowPlain(b, e, mod);
  }
  if (IsNeg(a) && (e[0] & 1) && !r.empty()) r = nat::Sub(mod, r);
  Put(out, r);
}

void ModInv(Word* out, const Word* aw, const Word* mw) {
  if (KindOf(aw) != kKindInt || KindOf(mw) != kKindInt || IsNeg(mw) || IsZero(mw))
    Raise(Msg::BadParameter);
  Nat m = Mag(mw);
  Nat x = nat::Mod(Mag(aw), m);
  if (IsNeg(aw) && !x.empty()) x = nat::Sub(m, x);  // Euclidean residue
  // Invariant: u * a = x, v * a = y (mod m), signs kept beside magnitudes.
  Nat y = m, u{1}, v;
  bool un = false, vn = false;
  while (!x.empty()) {
    Nat q, r;
    nat::DivMod(y, x, &q, &r);
    // (y, x) := (x, r); (v, u) := (u, v - q u)
    Nat qu = nat::Mul(q, u);
    Nat nu;
    bool nn;
    if (vn == un) {  // v - q u with equal signs
      if (nat::Cmp(v, qu) >= 0) { nu = nat::Sub(v, qu); nn = vn; }
      else { nu = nat::Sub(qu, v); nn = !vn; }
    } else {
      nu = v;
      nat::AddTo(nu, qu);
      nn = vn;
    }
    v = std::move(u); vn = un;
    u = std::move(nu); un = nn;
    y = std::move(x);
    x = std::move(r);
  }
  if (!IsOne(y) || IsOne(m)) { out[0] = 0; return; }
  Nat r = nat::Mod(v, m);
  if (vn && !r.empty()) r = nat::Sub(m, r);
  Put(out, r);
}

int ALen(const Nat& x) {
  Nat t = x;
  int d = 0;
  while (nat::WordLen(t) > 1) {
    nat::DivSmall(t, 10000);
    d += 4;
  }
  unsigned w = t.empty() ? 0 : unsigned(t[0]);
  int k = 1;
  while (w >= 10) { w /= 10; ++k; }
  return d + k;
}

// f := f * lo * (lo + 1) * ... * hi, the factors gathered into one limb
// each time (six at a time below 1024), so that the long number is gone
// through once per limb of factors; check runs after each pass.
template <class Check>
void MulRange(Nat& f, uint64_t lo, uint64_t hi, Check check) {
  uint64_t m = 1;
  for (uint64_t i = lo; i <= hi; ++i) {
    if (m > ~uint64_t(0) / i) {
      nat::MulSmall(f, m);
      check(f);
      m = 1;
    }
    m *= i;
  }
  nat::MulSmall(f, m);
  check(f);
}

void Factorial(Word* out, int n) {
  if (n < 0 || n > 1014) Raise(Msg::BadParameter);
  Nat f{1};
  MulRange(f, 2, uint64_t(n), [](const Nat&) {});
  Put(out, f);  // 1012! and above exceed 540 words
}

void Combi(Word* out, int n, int k) {
  if (n < 0 || k < 0 || n > 65535 || k > 65535 || k > n) Raise(Msg::BadParameter);
  int c = std::min(k, n - k);
  if (c > 1014) Raise(Msg::TooLarge);
  Nat p{1}, f{1};
  // The running product only grows: a check per pass fails where one per
  // factor would, at the latest with the last.
  MulRange(p, uint64_t(n - c + 1), uint64_t(n), [](const Nat& v) {
    if (nat::WordLen(v) > kMaxWords) Raise(Msg::TooLarge);
  });
  MulRange(f, 2, uint64_t(c), [](const Nat&) {});
  Nat q;
  nat::DivMod(p, f, &q, nullptr);
  Put(out, q);
}

// ---- random numbers ------------------------------------------------------------

uint32_t& RngState() { return g.bi.rnd_seed; }

uint32_t RngStep() {
  uint32_t& s = RngState();
  s = uint32_t(uint64_t(s) * 16807 % 2147483647u);
  return s;
}

void Randomize(uint32_t seed) {
  RngState() = seed ? seed : 1;
  RngStep();
}

}  // namespace kx::nt
