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

// floor(sqrt(n)) for n < 2^128.
Limb SqrtSmall(u128 n) {
  long double f = __builtin_sqrtl((long double)n);
  Limb x = f >= 18446744073709551615.0L ? ~Limb(0) : Limb(f);
  while (x && u128(x) * x > n) --x;
  while (x != ~Limb(0) && u128(x + 1) * (x + 1) <= n) ++x;
  return x;
}

Nat Low(const Nat& a, int bits) {  // a mod 2^bits
  Nat r(a.begin(), a.begin() + std::min(a.size(), size_t((bits + 63) / 64)));
  if (bits % 64 && r.size() == size_t((bits + 63) / 64)) r.back() &= (Limb(1) << (bits % 64)) - 1;
  Trim(r);
  return r;
}

// Zimmermann's recursive square root with remainder for n whose bit length
// is 2m or 2m - 1 (the root has m bits): n = s^2 + r, 0 <= r <= 2s.
void SqrtRemNorm(const Nat& n, int m, Nat& s, Nat& r) {
  if (2 * m <= 128) {
    u128 v = n.empty() ? 0 : n[0];
    if (n.size() > 1) v |= u128(n[1]) << 64;
    Limb x = SqrtSmall(v);
    s = FromU64(x);
    u128 rem = v - u128(x) * x;
    r = FromU64(Limb(rem));
    if (rem >> 64) r.push_back(Limb(rem >> 64));
    return;
  }
  // the root splits as s' * 2^lo + q; whole limbs where possible (hi >= lo)
  int lo = m >= 256 ? (m / 2) / 64 * 64 : m / 2, hi = m - lo;
  // n = a' * 2^(2 lo) + a1 * 2^lo + a0 with a' of 2 hi bits (normalized).
  Nat top = n;
  ShiftRight(top, 2 * lo);
  Nat s1, r1;
  SqrtRemNorm(top, hi, s1, r1);
  Nat mid = n;
  ShiftRight(mid, lo);
  Nat a1 = Low(mid, lo), a0 = Low(n, lo);
  Nat num = r1;
  ShiftLeft(num, lo);
  AddTo(num, a1);
  Nat d = s1;
  ShiftLeft(d, 1);
  Nat q, u;
  DivMod(num, d, &q, &u);
  s = s1;
  ShiftLeft(s, lo);
  AddTo(s, q);
  Nat pos = u;
  ShiftLeft(pos, lo);
  AddTo(pos, a0);
  Nat q2 = Sqr(q);
  if (Cmp(pos, q2) >= 0) {
    r = Sub(pos, q2);
  } else {  // r + 2s - 1 with s := s - 1
    AddTo(pos, s);
    AddTo(pos, s);
    SubSmall(pos, 1);
    r = Sub(pos, q2);
    SubSmall(s, 1);
  }
}

}  // namespace

Nat ISqrt(const Nat& a) {
  if (a.empty()) return {};
  Nat s, r;
  SqrtRemNorm(a, (BitLen(a) + 1) / 2, s, r);
  return s;
}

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
