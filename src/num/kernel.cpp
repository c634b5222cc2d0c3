// Limb-array arithmetic behind the integer kernel. See kernel.h for contracts.
#include "num/kernel.h"

#include <cstring>
#include <utility>

namespace kx::kern {

namespace {

inline Limb Hi(DLimb x) { return Limb(x >> 64); }
inline Limb Lo(DLimb x) { return Limb(x); }
inline DLimb Join(Limb h, Limb l) { return (DLimb(h) << 64) | l; }

// floor((B^2 - 1) / d) - B for a normalised d (top bit set).
inline Limb InvertLimb(Limb d) { return Limb(Join(~d, ~Limb(0)) / d); }

// Quotient and remainder of (nh, nl) / d with nh < d, d normalised, di its inverse.
inline Limb Div2by1(Limb& r, Limb nh, Limb nl, Limb d, Limb di) {
  DLimb p = DLimb(nh) * di + Join(nh + 1, nl);
  Limb q = Hi(p), ql = Lo(p);
  Limb rr = nl - q * d;
  if (rr > ql) {
    --q;
    rr += d;
  }
  if (rr >= d) {
    ++q;
    rr -= d;
  }
  r = rr;
  return q;
}

// Inverse for the 3-by-2 step: floor((B^3 - 1) / (d1, d0)) - B.
inline Limb Invert3by2(Limb d1, Limb d0) {
  Limb v = InvertLimb(d1);
  Limb p = d1 * v + d0;
  if (p < d0) {
    --v;
    Limb mask = -Limb(p >= d1);
    p -= d1;
    v += mask;
    p -= mask & d1;
  }
  DLimb t = DLimb(d0) * v;
  Limb t1 = Hi(t), t0 = Lo(t);
  p += t1;
  if (p < t1) {
    --v;
    if (p >= d1 && (p > d1 || t0 >= d0)) --v;
  }
  return v;
}

// Quotient of (n2, n1, n0) / (d1, d0) with (n2, n1) < (d1, d0); the remainder
// is left in (r1, r0).
inline Limb Div3by2(Limb& r1, Limb& r0, Limb n2, Limb n1, Limb n0, Limb d1, Limb d0,
                    Limb dinv) {
  DLimb qq = DLimb(n2) * dinv + Join(n2, n1);
  Limb q = Hi(qq), q0 = Lo(qq);
  Limb h = n1 - d1 * q;
  DLimb d = Join(d1, d0);
  DLimb r = Join(h, n0) - d - DLimb(d0) * q;
  ++q;
  if (Hi(r) >= q0) {
    --q;
    r += d;
  }
  if (r >= d) {
    ++q;
    r -= d;
  }
  r1 = Hi(r);
  r0 = Lo(r);
  return q;
}

Limb LShift(Limb* r, const Limb* a, int n, int s) {  // 0 < s < 64
  Limb out = a[n - 1] >> (64 - s);
  for (int i = n - 1; i > 0; --i) r[i] = (a[i] << s) | (a[i - 1] >> (64 - s));
  r[0] = a[0] << s;
  return out;
}

void RShift(Limb* r, const Limb* a, int n, int s) {  // 0 < s < 64
  for (int i = 0; i + 1 < n; ++i) r[i] = (a[i] >> s) | (a[i + 1] << (64 - s));
  r[n - 1] = a[n - 1] >> s;
}

// Schoolbook division of a normalised divisor (dn >= 2, top bit set) into np
// (nn > dn limbs, top dn limbs below d). Quotient limbs go to qp[0 .. nn-dn)
// unless qp is null; the remainder replaces np[0 .. dn).
void DivSchool(Limb* qp, Limb* np, int nn, const Limb* dp, int dn) {
  const Limb d1 = dp[dn - 1], d0 = dp[dn - 2];
  const Limb dinv = Invert3by2(d1, d0);
  Limb n1 = np[nn - 1];
  for (int i = nn - dn; i-- > 0;) {
    Limb* w = np + i;  // window w[0 .. dn], its top limb held in n1
    Limb q;
    if (n1 == d1 && w[dn - 1] == d0) {
      q = ~Limb(0);
      SubMul1(w, dp, dn, q);
      n1 = w[dn - 1];
    } else {
      Limb n0;
      q = Div3by2(n1, n0, n1, w[dn - 1], w[dn - 2], d1, d0, dinv);
      Limb cy = SubMul1(w, dp, dn - 2, q);
      Limb cy1 = n0 < cy;
      n0 -= cy;
      cy = n1 < cy1;
      n1 -= cy1;
      w[dn - 2] = n0;
      if (cy) {
        n1 += d1 + AddN(w, w, dp, dn - 1);
        --q;
      }
    }
    if (qp) qp[i] = q;
  }
  np[dn - 1] = n1;
}

// Karatsuba below these sizes (limbs) falls back to schoolbook.
constexpr int kMulThreshold = 24;
constexpr int kSqrThreshold = 32;

// Scratch limbs a Karatsuba call of size n may use (with its recursion).
constexpr int ScratchFor(int n) { return 8 * n + 64; }

void MulEq(Limb* r, const Limb* a, const Limb* b, int n, Limb* ws);

// |x - y| of h-limb x against an m-limb y (m <= h); true when x < y.
bool AbsDiff(Limb* r, const Limb* x, int h, const Limb* y, int m) {
  bool neg = false;
  if (m == h) {
    neg = CmpN(x, y, h) < 0;
  } else {
    int k = Norm(x + m, h - m);
    if (k == 0) neg = CmpN(x, y, m) < 0;
  }
  if (neg) {
    SubN(r, y, x, m);
    for (int i = m; i < h; ++i) r[i] = 0;  // x's limbs above m are zero here
  } else {
    Sub(r, x, h, y, m);
  }
  return neg;
}

// r[0 .. 2n) := a * b for n-limb operands; ws is scratch of ScratchFor(n).
void MulEq(Limb* r, const Limb* a, const Limb* b, int n, Limb* ws) {
  if (n < kMulThreshold) {
    MulBasecase(r, a, n, b, n);
    return;
  }
  const int h = (n + 1) / 2, m = n - h;
  Limb* da = ws;
  Limb* db = ws + h;
  Limb* t = ws + 2 * h;      // 2h limbs
  Limb* next = ws + 4 * h;   // recursion scratch
  bool sa = AbsDiff(da, a, h, a + h, m);
  bool sb = AbsDiff(db, b, h, b + h, m);
  MulEq(r, a, b, h, next);
  if (m == h) {
    MulEq(r + 2 * h, a + h, b + h, m, next);
  } else {
    // m = h - 1: H*H has 2m limbs.
    MulEq(r + 2 * h, a + h, b + h, m, next);
  }
  MulEq(t, da, db, h, next);
  // mid = LL + HH -/+ t, 2h+1 limbs, then r[h ..] += mid.
  Limb* mid = next;  // reuse: recursion finished
  std::memcpy(mid, r, sizeof(Limb) * 2 * h);
  mid[2 * h] = Add(mid, mid, 2 * h, r + 2 * h, 2 * m);
  if (sa == sb)
    mid[2 * h] -= SubN(mid, mid, t, 2 * h);
  else
    mid[2 * h] += AddN(mid, mid, t, 2 * h);
  Add(r + h, r + h, 2 * n - h, mid, 2 * h + 1);
}

void SqrEq(Limb* r, const Limb* a, int n, Limb* ws) {
  if (n < kSqrThreshold) {
    SqrBasecase(r, a, n);
    return;
  }
  const int h = (n + 1) / 2, m = n - h;
  Limb* da = ws;
  Limb* t = ws + h;
  Limb* next = ws + 3 * h;
  AbsDiff(da, a, h, a + h, m);
  SqrEq(r, a, h, next);
  SqrEq(r + 2 * h, a + h, m, next);
  SqrEq(t, da, h, next);
  Limb* mid = next;
  std::memcpy(mid, r, sizeof(Limb) * 2 * h);
  mid[2 * h] = Add(mid, mid, 2 * h, r + 2 * h, 2 * m);
  mid[2 * h] -= SubN(mid, mid, t, 2 * h);
  Add(r + h, r + h, 2 * n - h, mid, 2 * h + 1);
}

inline Limb Gcd1(Limb u, Limb v) {  // binary gcd of single limbs
  if (u == 0) return v;
  if (v == 0) return u;
  int s = __builtin_ctzll(u | v);
  u >>= __builtin_ctzll(u);
  do {
    v >>= __builtin_ctzll(v);
    if (u > v) std::swap(u, v);
    v -= u;
  } while (v);
  return u << s;
}

}  // namespace

int CmpN(const Limb* a, const Limb* b, int n) {
  for (int i = n - 1; i >= 0; --i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

Limb AddN(Limb* r, const Limb* a, const Limb* b, int n) {
  unsigned char c = 0;
  for (int i = 0; i < n; ++i) {
    unsigned long long s;
    c = __builtin_ia32_addcarryx_u64(c, a[i], b[i], &s);
    r[i] = s;
  }
  return c;
}

Limb SubN(Limb* r, const Limb* a, const Limb* b, int n) {
  unsigned char c = 0;
  for (int i = 0; i < n; ++i) {
    unsigned long long s;
    c = __builtin_ia32_sbb_u64(c, a[i], b[i], &s);
    r[i] = s;
  }
  return c;
}

Limb Add1(Limb* a, int n, Limb w) {
  for (int i = 0; i < n && w; ++i) {
    a[i] += w;
    w = a[i] < w;
  }
  return w;
}

Limb Sub1(Limb* a, int n, Limb w) {
  for (int i = 0; i < n && w; ++i) {
    Limb x = a[i];
    a[i] = x - w;
    w = x < w;
  }
  return w;
}

Limb Add(Limb* r, const Limb* a, int an, const Limb* b, int bn) {
  Limb c = AddN(r, a, b, bn);
  for (int i = bn; i < an; ++i) {
    Limb x = a[i] + c;
    c = x < c;
    r[i] = x;
  }
  return c;
}

Limb Sub(Limb* r, const Limb* a, int an, const Limb* b, int bn) {
  Limb c = SubN(r, a, b, bn);
  for (int i = bn; i < an; ++i) {
    Limb x = a[i];
    r[i] = x - c;
    c = x < c;
  }
  return c;
}

Limb Mul1(Limb* r, const Limb* a, int n, Limb b) {
  Limb cy = 0;
  for (int i = 0; i < n; ++i) {
    DLimb p = DLimb(a[i]) * b + cy;
    r[i] = Lo(p);
    cy = Hi(p);
  }
  return cy;
}

Limb AddMul1(Limb* r, const Limb* a, int n, Limb b) {
  Limb cy = 0;
  for (int i = 0; i < n; ++i) {
    DLimb p = DLimb(a[i]) * b + r[i] + cy;
    r[i] = Lo(p);
    cy = Hi(p);
  }
  return cy;
}

Limb SubMul1(Limb* r, const Limb* a, int n, Limb b) {
  Limb cy = 0;
  for (int i = 0; i < n; ++i) {
    DLimb p = DLimb(a[i]) * b + cy;
    Limb lo = Lo(p), x = r[i];
    cy = Hi(p) + (x < lo);
    r[i] = x - lo;
  }
  return cy;
}

void MulBasecase(Limb* r, const Limb* a, int an, const Limb* b, int bn) {
  r[an] = Mul1(r, a, an, b[0]);
  for (int j = 1; j < bn; ++j) r[an + j] = AddMul1(r + j, a, an, b[j]);
}

void SqrBasecase(Limb* r, const Limb* a, int n) {
  if (n == 1) {
    DLimb p = DLimb(a[0]) * a[0];
    r[0] = Lo(p);
    r[1] = Hi(p);
    return;
  }
  // Cross products a_i a_j (i < j) into r[1 .. 2n-1), then doubled.
  r[0] = 0;
  r[n] = Mul1(r + 1, a + 1, n - 1, a[0]);
  for (int i = 1; i < n - 1; ++i) r[n + i] = AddMul1(r + 2 * i + 1, a + i + 1, n - i - 1, a[i]);
  r[2 * n - 1] = r[2 * n - 2] >> 63;
  for (int i = 2 * n - 2; i > 0; --i) r[i] = (r[i] << 1) | (r[i - 1] >> 63);
  // r[0] is zero, so nothing shifts in.
  Limb c = 0;
  for (int i = 0; i < n; ++i) {
    DLimb p = DLimb(a[i]) * a[i];
    DLimb s = DLimb(r[2 * i]) + Lo(p) + c;
    r[2 * i] = Lo(s);
    s = DLimb(r[2 * i + 1]) + Hi(p) + Hi(s);
    r[2 * i + 1] = Lo(s);
    c = Hi(s);
  }
}

void Mul(Limb* r, const Limb* a, int an, const Limb* b, int bn) {
  if (bn < kMulThreshold) {
    MulBasecase(r, a, an, b, bn);
    return;
  }
  Limb ws[ScratchFor(2 * kMaxLimbs)];
  if (an == bn) {
    MulEq(r, a, b, an, ws);
    return;
  }
  // Chunks of bn limbs of a, each an equal-size product; the short tail
  // recurses with the roles exchanged.
  Limb t[4 * kMaxLimbs + 2];
  std::memset(r, 0, sizeof(Limb) * (an + bn));
  int off = 0;
  for (; off + bn <= an; off += bn) {
    MulEq(t, a + off, b, bn, ws);
    Add(r + off, r + off, an + bn - off, t, 2 * bn);
  }
  int rest = an - off;
  if (rest > 0) {
    Mul(t, b, bn, a + off, rest);
    Add(r + off, r + off, an + bn - off, t, bn + rest);
  }
}

void Sqr(Limb* r, const Limb* a, int n) {
  if (n < kSqrThreshold) {
    SqrBasecase(r, a, n);
    return;
  }
  Limb ws[ScratchFor(2 * kMaxLimbs)];
  SqrEq(r, a, n, ws);
}

Limb DivRem1(Limb* q, const Limb* a, int n, Limb d) {
  int s = __builtin_clzll(d);
  d <<= s;
  Limb di = InvertLimb(d);
  Limb r;
  if (s == 0) {
    r = 0;
    for (int i = n - 1; i >= 0; --i) q[i] = Div2by1(r, r, a[i], d, di);
    return r;
  }
  r = a[n - 1] >> (64 - s);
  for (int i = n - 1; i >= 0; --i) {
    Limb nl = (a[i] << s) | (i > 0 ? a[i - 1] >> (64 - s) : 0);
    q[i] = Div2by1(r, r, nl, d, di);
  }
  return r >> s;
}

Limb Mod1(const Limb* a, int n, Limb d) {
  int s = __builtin_clzll(d);
  d <<= s;
  Limb di = InvertLimb(d);
  Limb r = s ? a[n - 1] >> (64 - s) : 0;
  for (int i = n - 1; i >= 0; --i) {
    Limb nl = s ? (a[i] << s) | (i > 0 ? a[i - 1] >> (64 - s) : 0) : a[i];
    Div2by1(r, r, nl, d, di);
  }
  return r >> s;
}

void DivRem(Limb* q, Limb* r, const Limb* a, int an, const Limb* d, int dn) {
  Limb dd[2 * kMaxLimbs + 2];
  Limb nn[2 * kMaxLimbs + 2];
  int s = __builtin_clzll(d[dn - 1]);
  if (s) {
    LShift(dd, d, dn, s);
    nn[an] = LShift(nn, a, an, s);
  } else {
    std::memcpy(dd, d, sizeof(Limb) * dn);
    std::memcpy(nn, a, sizeof(Limb) * an);
    nn[an] = 0;
  }
  DivSchool(q, nn, an + 1, dd, dn);
  if (s)
    RShift(r, nn, dn, s);
  else
    std::memcpy(r, nn, sizeof(Limb) * dn);
}

int Gcd(Limb* g, Limb* a, int an, Limb* b, int bn) {
  an = Norm(a, an);
  bn = Norm(b, bn);
  Limb* x = a;
  Limb* y = b;
  int xn = an, yn = bn;
  for (;;) {
    if (xn < yn || (xn == yn && CmpN(x, y, xn) < 0)) {
      std::swap(x, y);
      std::swap(xn, yn);
    }
    if (yn == 0) break;
    if (yn == 1) {
      Limb r = Mod1(x, xn, y[0]);
      x[0] = Gcd1(y[0], r);
      xn = 1;
      break;
    }
    DivRem(nullptr, x, x, xn, y, yn);
    xn = Norm(x, yn);
  }
  if (g != x) std::memmove(g, x, sizeof(Limb) * xn);
  return xn;
}

}  // namespace kx::kern
