#include "builtins/transcend_raw.h"

#include <algorithm>
#include <cstring>

#include "num/kernel.h"

namespace kx::raw {

using u128 = unsigned __int128;

Nat FromU64(uint64_t x) { return x ? Nat{x} : Nat{}; }

Nat FromWords(const uint16_t* w, int n) {
  Nat a(size_t((n + 3) / 4), 0);
  for (int i = 0; i < n; ++i) a[size_t(i / 4)] |= Limb(w[i]) << (16 * (i % 4));
  Trim(a);
  return a;
}

int WordLen(const Nat& a) {
  if (a.empty()) return 0;
  int n = int(a.size()) * 4;
  Limb top = a.back();
  while (!(top >> 48)) { top <<= 16; --n; }
  return n;
}

int BitLen(const Nat& a) {
  if (a.empty()) return 0;
  return int(a.size()) * 64 - __builtin_clzll(a.back());
}

uint16_t WordAt(const Nat& a, int i) {
  size_t l = size_t(i / 4);
  return l < a.size() ? uint16_t(a[l] >> (16 * (i % 4))) : 0;
}

int ToWords(const Nat& a, uint16_t* out) {
  int n = WordLen(a);
  for (int i = 0; i < n; ++i) out[i] = WordAt(a, i);
  return n;
}

int Cmp(const Nat& a, const Nat& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = a.size(); i-- > 0;)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

static Limb AddN(Limb* r, const Limb* a, const Limb* b, size_t n) {
  Limb c = 0;
  for (size_t i = 0; i < n; ++i) {
    u128 s = u128(a[i]) + b[i] + c;
    r[i] = Limb(s);
    c = Limb(s >> 64);
  }
  return c;
}

static Limb SubN(Limb* r, const Limb* a, const Limb* b, size_t n) {
  Limb bw = 0;
  for (size_t i = 0; i < n; ++i) {
    u128 d = u128(a[i]) - b[i] - bw;
    r[i] = Limb(d);
    bw = Limb(d >> 64) & 1;
  }
  return bw;
}

void AddTo(Nat& a, const Nat& b) {
  if (a.size() < b.size()) a.resize(b.size(), 0);
  Limb c = AddN(a.data(), a.data(), b.data(), b.size());
  for (size_t i = b.size(); c && i < a.size(); ++i) c = ++a[i] == 0;
  if (c) a.push_back(1);
}

void SubFrom(Nat& a, const Nat& b) {
  Limb bw = SubN(a.data(), a.data(), b.data(), b.size());
  for (size_t i = b.size(); bw && i < a.size(); ++i) bw = a[i]-- == 0;
  Trim(a);
}

Nat Sub(const Nat& a, const Nat& b) {
  Nat r = a;
  SubFrom(r, b);
  return r;
}

void AddSmall(Nat& a, uint64_t w) { AddTo(a, FromU64(w)); }
void SubSmall(Nat& a, uint64_t w) { SubFrom(a, FromU64(w)); }

void MulSmall(Nat& a, uint64_t m) {
  Limb c = 0;
  for (auto& x : a) {
    u128 p = u128(x) * m + c;
    x = Limb(p);
    c = Limb(p >> 64);
  }
  if (c) a.push_back(c);
  if (m == 0) a.clear();
}

// r[0..na+nb) = a * b, r not overlapping the inputs.
static void MulBase(Limb* r, const Limb* a, size_t na, const Limb* b, size_t nb) {
  std::memset(r, 0, (na + nb) * sizeof(Limb));
  for (size_t j = 0; j < nb; ++j) {
    Limb c = 0, bj = b[j];
    Limb* rj = r + j;
    for (size_t i = 0; i < na; ++i) {
      u128 p = u128(a[i]) * bj + rj[i] + c;
      rj[i] = Limb(p);
      c = Limb(p >> 64);
    }
    rj[na] = c;
  }
}

static constexpr size_t kKaratsuba = 32;

// Balanced product of n-limb operands into r[0..2n); tmp holds 4n limbs.
static void MulKara(Limb* r, const Limb* a, const Limb* b, size_t n, Limb* tmp) {
  if (n < kKaratsuba) { MulBase(r, a, n, b, n); return; }
  size_t h = n / 2, hi = n - h;  // a = a1*B^h + a0, a1 has hi limbs (hi >= h)
  // |a0 - a1| and |b0 - b1| into tmp, signs tracked.
  Limb* da = tmp;
  Limb* db = tmp + hi;
  auto absdiff = [&](Limb* d, const Limb* x) {  // x1 - x0 (x1 has hi limbs)
    std::vector<Limb> x0(x, x + h);
    x0.resize(hi, 0);
    const Limb* x1 = x + h;
    int c = 0;
    for (size_t i = hi; i-- > 0;)
      if (x1[i] != x0[i]) { c = x1[i] > x0[i] ? 1 : -1; break; }
    if (c >= 0) SubN(d, x1, x0.data(), hi); else SubN(d, x0.data(), x1, hi);
    return c < 0;
  };
  bool sa = absdiff(da, a), sb = absdiff(db, b);
  Limb* mid = tmp + 2 * hi;                    // 2*hi limbs
  std::vector<Limb> sub(4 * hi + 8);
  MulKara(mid, da, db, hi, sub.data());
  MulKara(r, a, b, h, sub.data());             // low: r[0..2h)
  MulKara(r + 2 * h, a + h, b + h, hi, sub.data());  // high: r[2h..2n)
  // middle term = lo + hi - (sa^sb ? -mid : mid)
  std::vector<Limb> t(2 * hi + 1, 0);
  std::memcpy(t.data(), r, 2 * h * sizeof(Limb));
  Limb c = AddN(t.data(), t.data(), r + 2 * h, 2 * hi);
  t[2 * hi] = c;
  std::vector<Limb> m2(mid, mid + 2 * hi);
  m2.push_back(0);
  if (sa != sb) AddN(t.data(), t.data(), m2.data(), 2 * hi + 1);
  else SubN(t.data(), t.data(), m2.data(), 2 * hi + 1);
  // add t at r + h
  size_t len = 2 * n - h;
  Limb cc = AddN(r + h, r + h, t.data(), std::min(len, 2 * hi + 1));
  for (size_t i = h + 2 * hi + 1; cc && i < 2 * n; ++i) cc = ++r[i] == 0;
}

Nat Mul(const Nat& a, const Nat& b) {
  if (a.empty() || b.empty()) return {};
  const Nat& x = a.size() >= b.size() ? a : b;  // longer
  const Nat& y = a.size() >= b.size() ? b : a;
  size_t nx = x.size(), ny = y.size();
  Nat r(nx + ny, 0);
  const size_t kmax = size_t(kern::kMaxLimbs);
  if (nx <= kmax) {
    kern::Mul(r.data(), x.data(), int(nx), y.data(), int(ny));
  } else if (ny <= kmax) {
    // pieces of x of at most kmax limbs, each within the kernel's operand size
    std::vector<Limb> prod(2 * kmax);
    for (size_t off = 0; off < nx; off += kmax) {
      size_t len = std::min(kmax, nx - off);
      if (len >= ny) kern::Mul(prod.data(), x.data() + off, int(len), y.data(), int(ny));
      else kern::Mul(prod.data(), y.data(), int(ny), x.data() + off, int(len));
      Limb c = AddN(r.data() + off, r.data() + off, prod.data(), len + ny);
      for (size_t i = off + len + ny; c && i < r.size(); ++i) c = ++r[i] == 0;
    }
  } else if (ny < kKaratsuba) {
    MulBase(r.data(), x.data(), nx, y.data(), ny);
  } else {
    std::vector<Limb> tmp(4 * ny + 8), prod(2 * ny);
    for (size_t off = 0; off < nx; off += ny) {
      size_t len = std::min(ny, nx - off);
      if (len == ny) MulKara(prod.data(), x.data() + off, y.data(), ny, tmp.data());
      else MulBase(prod.data(), y.data(), ny, x.data() + off, len);
      Limb c = AddN(r.data() + off, r.data() + off, prod.data(), len + ny);
      for (size_t i = off + len + ny; c && i < r.size(); ++i) c = ++r[i] == 0;
    }
  }
  Trim(r);
  return r;
}

Nat Sqr(const Nat& a) {
  if (a.empty() || a.size() > size_t(kern::kMaxLimbs)) return Mul(a, a);
  Nat r(2 * a.size(), 0);
  kern::Sqr(r.data(), a.data(), int(a.size()));
  Trim(r);
  return r;
}

uint32_t DivSmall(Nat& a, uint32_t d) {
  if (a.empty()) return 0;
  Limb r = kern::DivRem1(a.data(), a.data(), int(a.size()), d);
  Trim(a);
  return uint32_t(r);
}

uint32_t ModSmall(const Nat& a, uint32_t d) {
  uint64_t rem = 0;
  for (size_t i = a.size(); i-- > 0;) {
    uint64_t x = a[i];
    rem = ((rem << 32) | (x >> 32)) % d;
    rem = ((rem << 32) | (x & 0xFFFFFFFFu)) % d;
  }
  return uint32_t(rem);
}

void ShiftLeft(Nat& a, int bits) {
  if (a.empty() || bits == 0) return;
  size_t w = size_t(bits / 64);
  int s = bits % 64;
  size_t n = a.size();
  a.resize(n + w + 1, 0);
  for (size_t i = n; i-- > 0;) {
    Limb x = a[i];
    a[i + w + 1] |= s ? x >> (64 - s) : 0;
    a[i + w] = x << s;
  }
  for (size_t i = 0; i < w; ++i) a[i] = 0;
  Trim(a);
}

void ShiftRight(Nat& a, int bits) {
  size_t w = size_t(bits / 64);
  int s = bits % 64;
  if (w >= a.size()) { a.clear(); return; }
  size_t n = a.size() - w;
  for (size_t i = 0; i < n; ++i) {
    Limb lo = a[i + w] >> s;
    Limb hi = (s && i + w + 1 < a.size()) ? a[i + w + 1] << (64 - s) : 0;
    a[i] = lo | hi;
  }
  a.resize(n);
  Trim(a);
}

// Knuth's algorithm D on 64-bit limbs.
void DivMod(const Nat& a, const Nat& b, Nat* q, Nat* r) {
  if (Cmp(a, b) < 0) {
    if (q) q->clear();
    if (r) *r = a;
    return;
  }
  if (b.size() == 1 && b[0] <= 0xFFFFFFFFu) {
    Nat t = a;
    uint32_t rem = DivSmall(t, uint32_t(b[0]));
    if (q) *q = std::move(t);
    if (r) *r = FromU64(rem);
    return;
  }
  if (b.size() == 1) {
    Nat t = a;
    u128 rem = 0;
    for (size_t i = t.size(); i-- > 0;) {
      u128 x = (rem << 64) | t[i];
      t[i] = Limb(x / b[0]);
      rem = x % b[0];
    }
    Trim(t);
    if (q) *q = std::move(t);
    if (r) *r = FromU64(Limb(rem));
    return;
  }
  if (a.size() <= 2 * size_t(kern::kMaxLimbs)) {
    int an = int(a.size()), bn = int(b.size());
    Nat qq(size_t(an - bn + 1), 0), rr(size_t(bn), 0);
    kern::DivRem(q ? qq.data() : nullptr, rr.data(), a.data(), an, b.data(), bn);
    if (q) { Trim(qq); *q = std::move(qq); }
    if (r) { Trim(rr); *r = std::move(rr); }
    return;
  }
  int s = __builtin_clzll(b.back());
  Nat v = b, u = a;
  ShiftLeft(v, s);
  ShiftLeft(u, s);
  size_t n = v.size();
  if (u.size() == a.size()) u.push_back(0);
  if (u.size() < a.size() + 1) u.resize(a.size() + 1, 0);
  size_t m = u.size() - n;
  Nat qq(m, 0);
  Limb v1 = v[n - 1], v2 = v[n - 2];
  for (size_t j = m; j-- > 0;) {
    u128 num = (u128(u[j + n]) << 64) | u[j + n - 1];
    u128 qhat = num / v1;
    u128 rhat = num % v1;
    while (qhat >> 64 || qhat * v2 > ((rhat << 64) | u[j + n - 2])) {
      --qhat;
      rhat += v1;
      if (rhat >> 64) break;
    }
    Limb qh = Limb(qhat);
    // u[j..j+n] -= qh * v
    Limb borrow = 0, carry = 0;
    for (size_t i = 0; i < n; ++i) {
      u128 p = u128(qh) * v[i] + carry;
      carry = Limb(p >> 64);
      u128 d = u128(u[j + i]) - Limb(p) - borrow;
      u[j + i] = Limb(d);
      borrow = Limb(d >> 64) & 1;
    }
    u128 d = u128(u[j + n]) - carry - borrow;
    u[j + n] = Limb(d);
    if (Limb(d >> 64) & 1) {  // went negative: add back
      --qh;
      Limb c = AddN(u.data() + j, u.data() + j, v.data(), n);
      u[j + n] += c;
    }
    qq[j] = qh;
  }
  if (q) { Trim(qq); *q = std::move(qq); }
  if (r) {
    u.resize(n);
    Trim(u);
    ShiftRight(u, s);
    *r = std::move(u);
  }
}

Nat Mod(const Nat& a, const Nat& b) {
  Nat r;
  DivMod(a, b, nullptr, &r);
  return r;
}

namespace {

// ---- square root with remainder ---------------------------------------------
// Zimmermann's Karatsuba square root on limb arrays, in place: the dividend
// is split into quarters, the root of the top half is taken recursively and
// the low half of the root comes from one division by that root.

constexpr int kKernMax = kern::kMaxLimbs;

// r[0 .. 2n) := a^2; kernel sizes directly, beyond them through Nat.
void SqrInto(Limb* r, const Limb* a, int n) {
  if (n <= kKernMax) { kern::Sqr(r, a, n); return; }
  Nat t(a, a + n);
  Trim(t);
  t = Sqr(t);
  std::memset(r, 0, sizeof(Limb) * size_t(2 * n));
  std::copy(t.begin(), t.end(), r);
}

// q[0 .. an-dn+1) := a / d, r[0 .. dn) := a mod d for dn >= 1, d[dn-1] != 0;
// r may equal a, q overlaps nothing.
void DivInto(Limb* q, Limb* r, const Limb* a, int an, const Limb* d, int dn) {
  if (dn == 1) {
    r[0] = kern::DivRem1(q, a, an, d[0]);
    return;
  }
  if (an <= 2 * kKernMax + 1) { kern::DivRem(q, r, a, an, d, dn); return; }
  Nat na(a, a + an), qq, rr;
  Trim(na);
  DivMod(na, Nat(d, d + dn), &qq, &rr);
  std::memset(q, 0, sizeof(Limb) * size_t(an - dn + 1));
  std::copy(qq.begin(), qq.end(), q);
  std::memset(r, 0, sizeof(Limb) * size_t(dn));
  std::copy(rr.begin(), rr.end(), r);
}

// Divide and conquer from this many divisor limbs up (the schoolbook below).
constexpr int kDivDC = 48;

// Two half-size divisions, each a division by the top half of d followed by
// one product: q[0 .. n) and the returned top limb := a / d, a[0 .. n) := a
// mod d, for a = a[0 .. 2n), d = d[0 .. n) with its top bit set, n <= kernel.
Limb DivDC(Limb* q, Limb* a, const Limb* d, int n) {
  if (n < kDivDC) {
    Limb t[kKernMax + 1];
    kern::DivRem(t, a, a, 2 * n, d, n);
    std::copy(t, t + n, q);
    return t[n];
  }
  const int lo = n / 2, hi = n - lo;
  Limb t[2 * kKernMax];
  // top hi quotient limbs from a[2lo .. 2n) / d[lo .. n), then less q1 d0
  Limb qh = DivDC(q + lo, a + 2 * lo, d + lo, hi);
  kern::Mul(t, q + lo, hi, d, lo);
  Limb cy = kern::SubN(a + lo, a + lo, t, n);
  if (qh) cy += kern::SubN(a + n, a + n, d, lo);
  while (cy) {
    qh -= kern::Sub1(q + lo, hi, 1);
    cy -= kern::AddN(a + lo, a + lo, d, n);
  }
  // low lo limbs from a[hi .. n + lo) / d[hi .. n), then less q0 d[0 .. hi)
  Limb ql = DivDC(q, a + hi, d + hi, lo);
  kern::Mul(t, d, hi, q, lo);
  cy = kern::SubN(a, a, t, n);
  if (ql) cy += kern::SubN(a + lo, a + lo, d, hi);
  while (cy) {
    kern::Sub1(q, lo, 1);
    cy -= kern::AddN(a, a, d, n);
  }
  return qh;
}

// floor(sqrt(n)) for n < 2^128: the long double root is good to about a
// unit, the integer steps make it exact.
Limb SqrtSmall(u128 n) {
  long double f = __builtin_sqrtl((long double)Limb(n >> 64) * 18446744073709551616.0L +
                                  (long double)Limb(n));
  Limb x = f >= 18446744073709551615.0L ? ~Limb(0) : Limb(f);
  while (x && u128(x) * x > n) --x;
  while (x != ~Limb(0) && u128(x + 1) * (x + 1) <= n) ++x;
  return x;
}

// s[0 .. n) := floor(sqrt(a)) for a = a[0 .. 2n) with a[2n-1] >= 2^62; the
// remainder a - s^2 (<= 2s) replaces a[0 .. n) and its top limb (0 or 1) is
// returned. a[n .. 2n) is used as scratch. Without
// need_rem only s is exact (the top call of a root alone).
// q holds n/2 + 2 limbs.
Limb SqrtRemN(Limb* s, Limb* a, int n, Limb* q, bool need_rem = true) {
  if (n == 1) {
    u128 v = (u128(a[1]) << 64) | a[0];
    Limb x = SqrtSmall(v);
    u128 rem = v - u128(x) * x;
    s[0] = x;
    a[0] = Limb(rem);
    return Limb(rem >> 64);
  }
  const int l = n / 2, h = n - l;
  // a = a' B^(2l) + a1 B^l + a0: root s' and remainder r' of a' first.
  Limb c = SqrtRemN(s + l, a + 2 * l, h, q);
  if (c) kern::SubN(a + 2 * l, a + 2 * l, s + l, h);  // r' >= B^h: count one s' in q
  // (r' B^l + a1) / s' = 2 Q + odd, remainder u into a[l .. n).
  Limb qh = c;
  if (h >= kDivDC && h <= kKernMax) {
    // as 2h limbs (a zero limb on top when n is odd: a[n + l] is scratch)
    if (l < h) a[n + l] = 0;
    Limb top = DivDC(q, a + l, s + l, h);
    qh += l < h ? q[l] : top;
  } else {
    DivInto(q, a + l, a + l, n, s + l, h);
    qh += q[l];
  }
  std::copy(q, q + l, s);
  const Limb odd = s[0] & 1;
  for (int i = 0; i + 1 < l; ++i) s[i] = (s[i] >> 1) | (s[i + 1] << 63);
  s[l - 1] = (s[l - 1] >> 1) | (qh << 63);
  qh >>= 1;  // Q = qh B^l + s[0 .. l), qh <= 1 and then s[0 .. l) = 0
  long rc = odd ? long(kern::AddN(a + l, a + l, s + l, h)) : 0;
  if (!need_rem && qh == 0 && l >= 2) {
    // Only the sign of r = X - Q^2 with X = u B^l + a0 is needed. With
    // W = B^(2l-2): X lies in [Ut W, (Ut+1) W) for Ut = u div B^(l-2), Q^2
    // in [Q1^2 W, (Q1+1)^2 W) for Q1 = Q div B^(l-1). Square only when the
    // two ranges overlap.
    const Limb q1 = s[l - 1];
    const Limb t2 = h > l ? a[2 * l] : Limb(rc), t3 = h > l ? Limb(rc) : 0;
    const u128 ut = (u128(a[2 * l - 1]) << 64) | a[2 * l - 2], lo = u128(q1) * q1;
    const bool big = t2 || t3;  // Ut >= 2^128 >= (Q1+1)^2
    if (!big && ut < lo) {
      kern::Sub1(s, n, 1);
      return 0;
    }
    if (big || (q1 != ~Limb(0) && ut >= u128(q1 + 1) * (q1 + 1))) return 0;
  }
  // r = u B^l + a0 - Q^2
  SqrInto(a + n, s, l);
  Limb b = qh + kern::SubN(a, a, a + n, 2 * l);
  rc -= long(l == h ? b : kern::Sub1(a + 2 * l, 1, b));
  qh = kern::Add1(s + l, h, qh);
  if (rc < 0) {  // s := s - 1, r := r + 2 s + 1
    rc += long(kern::AddMul1(a, s, n, 2) + 2 * qh);
    rc -= long(kern::Sub1(a, n, 1));
    kern::Sub1(s, n, 1);
  }
  return Limb(rc);
}

}  // namespace

Nat SqrtRem(const Nat& x, Nat* rem) {
  const int xn = int(x.size());
  if (xn == 0) {
    if (rem) rem->clear();
    return {};
  }
  if (xn <= 2) {
    u128 v = x[0] | (xn == 2 ? u128(x[1]) << 64 : 0);
    Limb s = SqrtSmall(v);
    if (rem) {
      u128 r = v - u128(s) * s;
      *rem = {Limb(r), Limb(r >> 64)};
      Trim(*rem);
    }
    return {s};
  }
  // Scale by 4^k so that the top limb is >= 2^62 and the limb count even:
  // 4^k x = S^2 + R gives s = S >> k.
  const int n = (xn + 1) / 2;
  const int k = __builtin_clzll(x.back()) / 2 + (xn % 2 ? 32 : 0);  // < 64
  std::vector<Limb> buf(size_t(2 * n + n + n / 2 + 3), 0);
  Limb* a = buf.data();
  Limb* s = a + 2 * n;
  Limb* q = s + n;
  {
    const int sh = 2 * k, lw = sh / 64, bs = sh % 64;
    Limb carry = 0;
    for (int i = 0; i < xn; ++i) {
      a[i + lw] = (x[size_t(i)] << bs) | carry;
      carry = bs ? x[size_t(i)] >> (64 - bs) : 0;
    }
    if (xn + lw < 2 * n) a[xn + lw] = carry;
  }
  Limb rc = SqrtRemN(s, a, n, q, rem != nullptr);
  Nat root;
  if (k == 0) {
    root.assign(s, s + n);
    if (rem) {
      rem->assign(a, a + n);
      rem->push_back(rc);
    }
  } else {
    const Limb s0 = s[0] & ((Limb(1) << k) - 1);
    if (rem) {  // 4^k x - (s 2^k)^2 = R + 2 s0 S - s0^2
      rc += kern::AddMul1(a, s, n, 2 * s0);
      u128 sq = u128(s0) * s0;
      Limb b = kern::Sub1(a, n, Limb(sq));
      b += kern::Sub1(a + 1, n - 1, Limb(sq >> 64));
      rc -= b;
      a[n] = rc;
      Nat r(a, a + n + 1);
      Trim(r);
      ShiftRight(r, 2 * k);
      *rem = std::move(r);
    }
    root.assign(s, s + n);
    for (int i = 0; i < n; ++i) root[size_t(i)] = (s[i] >> k) | (i + 1 < n ? s[i + 1] << (64 - k) : 0);
  }
  Trim(root);
  if (rem) Trim(*rem);
  return root;
}

Nat ISqrt(const Nat& a) { return SqrtRem(a, nullptr); }

Nat FMul(const Nat& a, const Nat& b, int p) {
  const Nat& s = a.size() <= b.size() ? a : b;
  const Nat& l = a.size() <= b.size() ? b : a;
  long bits = 16L * p, ls = long(s.size());
  long d = (bits - 64) / 64 - ls;  // low limbs of l left out
  if (s.empty() || d <= 0) {
    Nat c = Mul(a, b);
    ShiftRight(c, int(bits));
    return c;
  }
  // s * (l mod B^d) < B^(ls + d) <= 2^(bits - 64): the product is zero.
  if (size_t(d) >= l.size()) return {};
  Nat hi(l.begin() + d, l.end());
  Nat c = Mul(s, hi);  // exact / B^d = c + f with 0 <= f < B^ls
  long shift = bits - 64 * d;  // >= 64 ls + 64
  // f can carry past bit `shift` only if bits [64 ls, shift) of c are all ones.
  bool ones = true;
  for (long i = 64 * ls; i < shift && ones; ) {
    size_t li = size_t(i / 64);
    long take = std::min<long>(64 - i % 64, shift - i);
    Limb w = li < c.size() ? c[li] >> (i % 64) : 0;
    Limb mask = take == 64 ? ~Limb(0) : (Limb(1) << take) - 1;
    ones = (w & mask) == mask;
    i += take;
  }
  if (ones) {
    c = Mul(a, b);
    ShiftRight(c, int(bits));
    return c;
  }
  ShiftRight(c, int(shift));
  return c;
}

Nat FDiv(const Nat& a, const Nat& b, int p) {
  Nat t = a, q;
  ShiftLeft(t, 16 * p);
  DivMod(t, b, &q, nullptr);
  return q;
}

}  // namespace kx::raw
