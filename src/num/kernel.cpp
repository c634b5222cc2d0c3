// Limb-array arithmetic behind the integer kernel. See kernel.h for contracts.
#include "num/kernel.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/assert.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace kx::kern {

namespace {
bool DetectAsm() {
#if defined(__x86_64__)
  // Leaf 7, EBX: bit 8 BMI2 (MULX), bit 19 ADX (ADCX/ADOX).
  unsigned a, b, c, d;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return (b & (1u << 8)) && (b & (1u << 19));
#else
  return false;
#endif
}
}  // namespace

namespace tune {
int mul_karatsuba = 24;  // measured against the schoolbook product
int sqr_karatsuba = 40;
int div_dc = 150;  // below, the schoolbook was as fast on this machine
bool use_asm = DetectAsm();
}  // namespace tune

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

// Whether [a, a+an) and [b, b+bn) share no limb.
inline bool Apart(const Limb* a, long an, const Limb* b, long bn) {
  const auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  return x + 8 * uintptr_t(an) <= y || y + 8 * uintptr_t(bn) <= x;
}

// Schoolbook division of a normalised divisor (dn >= 2, top bit set) into np
// (nn > dn limbs, top dn limbs below d). Quotient limbs go to qp[0 .. nn-dn)
// unless qp is null; the remainder replaces np[0 .. dn).
void DivSchool(Limb* qp, Limb* np, int nn, const Limb* dp, int dn) {
  KX_ASSERT(nn > dn && dn >= 2 && (dp[dn - 1] >> 63) == 1);  // a normalised divisor
  KX_ASSERT(CmpN(np + nn - dn, dp, dn) < 0);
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

// r[0 .. 2n) := a * b for n-limb operands; ws holds detail::MulEqScratch(n).
void MulEq(Limb* r, const Limb* a, const Limb* b, int n, Limb* ws) {
  if (n < tune::mul_karatsuba) {
    MulBasecase(r, a, n, b, n);
    return;
  }
  const int h = (n + 1) / 2, m = n - h;
  KX_ASSERT(4 * h + detail::Max(detail::MulEqScratch(h), 2 * h + 1) <= detail::MulEqScratch(n));
  Limb* da = ws;
  Limb* db = ws + h;
  Limb* t = ws + 2 * h;      // 2h limbs
  Limb* next = ws + 4 * h;   // recursion scratch
  bool sa = AbsDiff(da, a, h, a + h, m);
  bool sb = AbsDiff(db, b, h, b + h, m);
  MulEq(r, a, b, h, next);
  MulEq(r + 2 * h, a + h, b + h, m, next);  // m = h or h - 1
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
  if (n < tune::sqr_karatsuba) {
    SqrBasecase(r, a, n);
    return;
  }
  const int h = (n + 1) / 2, m = n - h;
  KX_ASSERT(3 * h + detail::Max(detail::SqrEqScratch(h), 2 * h + 1) <= detail::SqrEqScratch(n));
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

// The inner loops of products and divisions in x86-64 assembly when the CPU
// has MULX and ADCX/ADOX: two independent carry chains per limb (the product's
// high half into the next low half on CF, the accumulation on OF). Loop
// control uses lea and jrcxz, which leave both flags alone: a 4-limb loop,
// then a 1-limb loop for the n mod 4 rest.
#if defined(__x86_64__)
inline bool UseAsm() { return tune::use_asm; }

// One limb of r += a * b: lo:hi = a[k] * b; lo += previous hi (CF);
// r[k] += lo (OF).
#define KX_ADDMUL_STEP(off, hprev, hnext)                 \
  "mulx " off "(%[a],%%rcx,8), %[lo], %[" hnext "]\n\t" \
  "adcx %[" hprev "], %[lo]\n\t"                         \
  "adox " off "(%[r],%%rcx,8), %[lo]\n\t"                \
  "mov %[lo], " off "(%[r],%%rcx,8)\n\t"
// One limb of r = a * b: lo += previous hi (CF).
#define KX_MUL_STEP(off, hprev, hnext)                    \
  "mulx " off "(%[a],%%rcx,8), %[lo], %[" hnext "]\n\t" \
  "adcx %[" hprev "], %[lo]\n\t"                         \
  "mov %[lo], " off "(%[r],%%rcx,8)\n\t"
// One limb of r -= a * b as r + ~t + 1: the OF chain starts at 1 and its
// final carry is the complement of the borrow.
#define KX_SUBMUL_STEP(off, hprev, hnext)                 \
  "mulx " off "(%[a],%%rcx,8), %[lo], %[" hnext "]\n\t" \
  "adcx %[" hprev "], %[lo]\n\t"                         \
  "not %[lo]\n\t"                                        \
  "adox " off "(%[r],%%rcx,8), %[lo]\n\t"                \
  "mov %[lo], " off "(%[r],%%rcx,8)\n\t"

// a and r point past the 4-limb block, ae and re past the whole array;
// rcx = -n4 on entry, tail = -(n mod 4). INIT sets CF and OF; the high limb
// ends in cy with CF and OF still to be added.
#define KX_MUL1_LOOP(STEP, INIT)                                   \
  INIT                                                             \
  "jrcxz 6f\n\t"                                                   \
  "jmp 1f\n\t"                                                     \
  "6:\n\t"                                                         \
  "jmp 3f\n\t"                                                     \
  "1:\n\t" STEP("0", "cy", "h0") STEP("8", "h0", "h1")            \
      STEP("16", "h1", "h2") STEP("24", "h2", "cy")                \
  "lea 4(%%rcx), %%rcx\n\t"                                        \
  "jrcxz 3f\n\t"                                                   \
  "jmp 1b\n\t"                                                     \
  "3:\n\t"                                                         \
  "mov %[tail], %%rcx\n\t"                                         \
  "mov %[ae], %[a]\n\t"                                            \
  "mov %[re], %[r]\n\t"                                            \
  "jrcxz 5f\n\t"                                                   \
  "4:\n\t" STEP("0", "cy", "h0")                                   \
  "mov %[h0], %[cy]\n\t"                                           \
  "lea 1(%%rcx), %%rcx\n\t"                                        \
  "jrcxz 5f\n\t"                                                   \
  "jmp 4b\n\t"                                                     \
  "5:\n\t"                                                         \
  "mov $0, %%eax\n\t"                                              \
  "adcx %%rax, %[cy]\n\t"

// r[0 .. n) += a[0 .. n) * b for n >= 1; returns the carry limb.
__attribute__((always_inline)) inline Limb AddMul1Adx(Limb* r, const Limb* a, long n, Limb b) {
  long n4 = n & ~3L;
  const Limb* pa = a + n4;
  Limb* pr = r + n4;
  long i = -n4, tail = -(n & 3);
  Limb cy = 0, h0, h1, h2, lo, t;
  __asm__ volatile(KX_MUL1_LOOP(KX_ADDMUL_STEP, "xor %%eax, %%eax\n\t")
                   "adox %%rax, %[cy]\n\t"
                   : "+c"(i), [cy] "+&r"(cy), [h0] "=&r"(h0), [h1] "=&r"(h1), [h2] "=&r"(h2),
                     [lo] "=&r"(lo), [a] "+&r"(pa), [r] "+&r"(pr), "=&a"(t)
                   : [ae] "r"(a + n), [re] "r"(r + n), [tail] "r"(tail), "d"(b)
                   : "cc", "memory");
  return cy;
}

// r[0 .. n) = a[0 .. n) * b for n >= 1; returns the high limb.
// Any alignment: the operands are only addressed inside the assembly.
__attribute__((always_inline)) inline Limb Mul1Adx(void* rv, const void* av, long n, Limb b) {
  const char* a = static_cast<const char*>(av);
  char* r = static_cast<char*>(rv);
  long n4 = n & ~3L;
  const char* pa = a + 8 * n4;
  char* pr = r + 8 * n4;
  long i = -n4, tail = -(n & 3);
  Limb cy = 0, h0, h1, h2, lo, t;
  __asm__ volatile(KX_MUL1_LOOP(KX_MUL_STEP, "xor %%eax, %%eax\n\t")
                   : "+c"(i), [cy] "+&r"(cy), [h0] "=&r"(h0), [h1] "=&r"(h1), [h2] "=&r"(h2),
                     [lo] "=&r"(lo), [a] "+&r"(pa), [r] "+&r"(pr), "=&a"(t)
                   : [ae] "r"(a + 8 * n), [re] "r"(r + 8 * n), [tail] "r"(tail), "d"(b)
                   : "cc", "memory");
  return cy;
}

// r[0 .. n) -= a[0 .. n) * b for n >= 1; returns the borrow limb.
__attribute__((always_inline)) inline Limb SubMul1Adx(Limb* r, const Limb* a, long n, Limb b) {
  long n4 = n & ~3L;
  const Limb* pa = a + n4;
  Limb* pr = r + n4;
  long i = -n4, tail = -(n & 3);
  Limb cy = 0, h0, h1, h2, lo, t;
  // 0x7fff...f + 1 leaves CF = 0 and OF = 1.
  __asm__ volatile(KX_MUL1_LOOP(KX_SUBMUL_STEP,
                                "mov $0x7fffffffffffffff, %%rax\n\t"
                                "add $1, %%rax\n\t")
                   "seto %%al\n\t"
                   : "+c"(i), [cy] "+&r"(cy), [h0] "=&r"(h0), [h1] "=&r"(h1), [h2] "=&r"(h2),
                     [lo] "=&r"(lo), [a] "+&r"(pa), [r] "+&r"(pr), "=&a"(t)
                   : [ae] "r"(a + n), [re] "r"(r + n), [tail] "r"(tail), "d"(b)
                   : "cc", "memory");
  return cy + 1 - (t & 1);
}

// r[0 .. 2n) := 2 r + the squares a_i^2 at limb 2i, for n >= 1: the
// doubling rides on CF (adcx x, x), the squares on OF.
__attribute__((always_inline)) inline void SqrDiagAdx(Limb* r, const Limb* a, long n) {
  long i = -n;
  Limb lo, hi, x0, x1;
  __asm__ volatile(
      "xor %%eax, %%eax\n\t"
      "1:\n\t"
      "mov (%[a]), %%rdx\n\t"
      "mulx %%rdx, %[lo], %[hi]\n\t"
      "mov (%[r]), %[x0]\n\t"
      "mov 8(%[r]), %[x1]\n\t"
      "adcx %[x0], %[x0]\n\t"
      "adcx %[x1], %[x1]\n\t"
      "adox %[lo], %[x0]\n\t"
      "adox %[hi], %[x1]\n\t"
      "mov %[x0], (%[r])\n\t"
      "mov %[x1], 8(%[r])\n\t"
      "lea 8(%[a]), %[a]\n\t"
      "lea 16(%[r]), %[r]\n\t"
      "lea 1(%%rcx), %%rcx\n\t"
      "jrcxz 2f\n\t"
      "jmp 1b\n\t"
      "2:\n\t"
      : "+c"(i), [lo] "=&r"(lo), [hi] "=&r"(hi), [x0] "=&r"(x0), [x1] "=&r"(x1),
        [a] "+&r"(a), [r] "+&r"(r)
      :
      : "rax", "rdx", "cc", "memory");
}

// r := a +/- b over n >= 1 limbs on one CF chain; returns the carry.
#define KX_ADDSUB_STEP(op, off)                \
  "mov " off "(%[a],%%rcx,8), %[x]\n\t"        \
  op " " off "(%[b],%%rcx,8), %[x]\n\t"        \
  "mov %[x], " off "(%[r],%%rcx,8)\n\t"
#define KX_ADDSUB_N(op)                                                      \
  long n4 = n & ~3L, i = -n4, tail = -(n & 3);                               \
  const char *pa = static_cast<const char*>(a) + 8 * n4,                     \
             *pb = static_cast<const char*>(b) + 8 * n4;                     \
  char* pr = static_cast<char*>(r) + 8 * n4;                                 \
  Limb x;                                                                    \
  unsigned char c;                                                           \
  __asm__ volatile(                                                          \
      "clc\n\t"                                                              \
      "jrcxz 3f\n\t"                                                         \
      "1:\n\t" KX_ADDSUB_STEP(op, "0") KX_ADDSUB_STEP(op, "8")              \
          KX_ADDSUB_STEP(op, "16") KX_ADDSUB_STEP(op, "24")                  \
      "lea 4(%%rcx), %%rcx\n\t"                                              \
      "jrcxz 3f\n\t"                                                         \
      "jmp 1b\n\t"                                                           \
      "3:\n\t"                                                               \
      "mov %[tail], %%rcx\n\t"                                               \
      "lea (%[a],%[k],8), %[a]\n\t"                                          \
      "lea (%[b],%[k],8), %[b]\n\t"                                          \
      "lea (%[r],%[k],8), %[r]\n\t"                                          \
      "jrcxz 5f\n\t"                                                         \
      "4:\n\t" KX_ADDSUB_STEP(op, "0")                                       \
      "lea 1(%%rcx), %%rcx\n\t"                                              \
      "jrcxz 5f\n\t"                                                         \
      "jmp 4b\n\t"                                                           \
      "5:\n\t"                                                               \
      "setc %[c]\n\t"                                                        \
      : "+c"(i), [x] "=&r"(x), [c] "=&r"(c), [a] "+&r"(pa), [b] "+&r"(pb),   \
        [r] "+&r"(pr)                                                        \
      : [tail] "r"(tail), [k] "r"(long(n & 3))                               \
      : "cc", "memory");                                                     \
  return c;

// Any alignment: the operands are only addressed inside the assembly.
Limb AddNAsm(void* r, const void* a, const void* b, long n) { KX_ADDSUB_N("adc") }
Limb SubNAsm(void* r, const void* a, const void* b, long n) { KX_ADDSUB_N("sbb") }
#else
constexpr bool UseAsm() { return false; }
inline Limb AddMul1Adx(Limb*, const Limb*, long, Limb) { return 0; }
inline Limb SubMul1Adx(Limb*, const Limb*, long, Limb) { return 0; }
inline Limb Mul1Adx(void*, const void*, long, Limb) { return 0; }
inline void SqrDiagAdx(Limb*, const Limb*, long) {}
#endif
#if defined(__x86_64__)
constexpr bool kHaveAsm = true;
#else
constexpr bool kHaveAsm = false;
inline Limb AddNAsm(void*, const void*, const void*, long) { return 0; }
inline Limb SubNAsm(void*, const void*, const void*, long) { return 0; }
#endif

}  // namespace

int CmpN(const Limb* a, const Limb* b, int n) {
  KX_ASSERT(n >= 0);
  for (int i = n - 1; i >= 0; --i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

Limb AddN(Limb* r, const Limb* a, const Limb* b, int n) {
  KX_ASSERT(n >= 0 && (r == a || Apart(r, n, a, n)) && (r == b || Apart(r, n, b, n)));
  if (kHaveAsm && UseAsm() && n > 0) return AddNAsm(r, a, b, n);
  Limb c = 0;
  for (int i = 0; i < n; ++i) {
    Limb x = a[i], s = x + b[i];
    Limb c1 = s < x;
    r[i] = s + c;
    c = c1 | (r[i] < s);
  }
  return c;
}

Limb SubN(Limb* r, const Limb* a, const Limb* b, int n) {
  KX_ASSERT(n >= 0 && (r == a || Apart(r, n, a, n)) && (r == b || Apart(r, n, b, n)));
  if (kHaveAsm && UseAsm() && n > 0) return SubNAsm(r, a, b, n);
  Limb c = 0;
  for (int i = 0; i < n; ++i) {
    Limb x = a[i], y = b[i], s = x - y;
    Limb c1 = x < y;
    r[i] = s - c;
    c = c1 | (s < c);
  }
  return c;
}

namespace {
template <bool kSub>
Limb AddSubNWords(uint16_t* r, const uint16_t* a, const uint16_t* b, int n) {
  KX_ASSERT(n >= 0);
  if (n == 0) return 0;
  if (kHaveAsm && UseAsm()) return kSub ? SubNAsm(r, a, b, n) : AddNAsm(r, a, b, n);
  Limb c = 0;
  for (int i = 0; i < n; ++i) {
    Limb x, y;
    std::memcpy(&x, a + 4 * i, 8);
    std::memcpy(&y, b + 4 * i, 8);
    const DLimb s = kSub ? DLimb(x) - y - c : DLimb(x) + y + c;
    c = Limb(s >> 64) & 1;
    const Limb lo = Lo(s);
    std::memcpy(r + 4 * i, &lo, 8);
  }
  return c;
}
}  // namespace

Limb AddNWords(uint16_t* r, const uint16_t* a, const uint16_t* b, int n) {
  return AddSubNWords<false>(r, a, b, n);
}
Limb SubNWords(uint16_t* r, const uint16_t* a, const uint16_t* b, int n) {
  return AddSubNWords<true>(r, a, b, n);
}

Limb Mul1Words(uint16_t* r, const uint16_t* a, int n, Limb b) {
  KX_ASSERT(n >= 0);
  if (UseAsm() && n >= 8) return Mul1Adx(r, a, n, b);
  Limb cy = 0;
  for (int i = 0; i < n; ++i) {
    Limb x;
    std::memcpy(&x, a + 4 * i, 8);
    const DLimb p = DLimb(x) * b + cy;
    const Limb lo = Lo(p);
    std::memcpy(r + 4 * i, &lo, 8);
    cy = Hi(p);
  }
  return cy;
}

Limb LShift(Limb* r, const Limb* a, int n, int s) {
  KX_ASSERT(n >= 1 && s > 0 && s < 64);
  Limb out = a[n - 1] >> (64 - s);
  for (int i = n - 1; i > 0; --i) r[i] = (a[i] << s) | (a[i - 1] >> (64 - s));
  r[0] = a[0] << s;
  return out;
}

Limb RShift(Limb* r, const Limb* a, int n, int s) {
  KX_ASSERT(n >= 1 && s > 0 && s < 64);
  Limb out = a[0] << (64 - s);
  for (int i = 0; i + 1 < n; ++i) r[i] = (a[i] >> s) | (a[i + 1] << (64 - s));
  r[n - 1] = a[n - 1] >> s;
  return out;
}

Limb Add1(Limb* a, int n, Limb w) {
  KX_ASSERT(n >= 0);
  for (int i = 0; i < n && w; ++i) {
    a[i] += w;
    w = a[i] < w;
  }
  return w;
}

Limb Sub1(Limb* a, int n, Limb w) {
  KX_ASSERT(n >= 0);
  for (int i = 0; i < n && w; ++i) {
    Limb x = a[i];
    a[i] = x - w;
    w = x < w;
  }
  return w;
}

Limb Add(Limb* r, const Limb* a, int an, const Limb* b, int bn) {
  KX_ASSERT(an >= bn && bn >= 0 && (r == a || Apart(r, an, a, an)) && (r == b || Apart(r, an, b, bn)));
  Limb c = AddN(r, a, b, bn);
  for (int i = bn; i < an; ++i) {
    Limb x = a[i] + c;
    c = x < c;
    r[i] = x;
  }
  return c;
}

Limb Sub(Limb* r, const Limb* a, int an, const Limb* b, int bn) {
  KX_ASSERT(an >= bn && bn >= 0 && (r == a || Apart(r, an, a, an)) && (r == b || Apart(r, an, b, bn)));
  Limb c = SubN(r, a, b, bn);
  for (int i = bn; i < an; ++i) {
    Limb x = a[i];
    r[i] = x - c;
    c = x < c;
  }
  return c;
}

Limb Mul1(Limb* r, const Limb* a, int n, Limb b) {
  KX_ASSERT(n >= 0 && (r == a || Apart(r, n, a, n)));
  if (UseAsm() && n >= 8) return Mul1Adx(r, a, n, b);
  Limb cy = 0;
  for (int i = 0; i < n; ++i) {
    DLimb p = DLimb(a[i]) * b + cy;
    r[i] = Lo(p);
    cy = Hi(p);
  }
  return cy;
}

namespace {
inline Limb AddMul1C(Limb* r, const Limb* a, int n, Limb b) {
  Limb cy = 0;
  for (int i = 0; i < n; ++i) {
    DLimb p = DLimb(a[i]) * b + r[i] + cy;
    r[i] = Lo(p);
    cy = Hi(p);
  }
  return cy;
}
}  // namespace

Limb AddMul1(Limb* r, const Limb* a, int n, Limb b) {
  KX_ASSERT(n >= 0 && Apart(r, n, a, n));
  if (UseAsm() && n >= 4) return AddMul1Adx(r, a, n, b);
  return AddMul1C(r, a, n, b);
}

Limb SubMul1(Limb* r, const Limb* a, int n, Limb b) {
  KX_ASSERT(n >= 0 && Apart(r, n, a, n));
  if (UseAsm() && n >= 4) return SubMul1Adx(r, a, n, b);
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
  KX_ASSERT(an >= bn && bn >= 1 && Apart(r, an + bn, a, an) && Apart(r, an + bn, b, bn));
  if (UseAsm() && an >= 8) {
    std::memset(r, 0, sizeof(Limb) * an);
    for (int j = 0; j < bn; ++j) r[an + j] = AddMul1Adx(r + j, a, an, b[j]);
    return;
  }
  r[an] = Mul1(r, a, an, b[0]);
  for (int j = 1; j < bn; ++j) r[an + j] = AddMul1C(r + j, a, an, b[j]);
}

void SqrBasecase(Limb* r, const Limb* a, int n) {
  KX_ASSERT(n >= 1 && Apart(r, 2 * n, a, n));
  if (n <= 3) {  // the triangle does not pay for itself yet
    MulBasecase(r, a, n, a, n);
    return;
  }
  // Cross products a_i a_j (i < j) into r[1 .. 2n-1), then one pass that
  // doubles them and adds the squares a_i^2 at limb 2i.
  r[n] = Mul1(r + 1, a + 1, n - 1, a[0]);
  int i = 1;
  if (UseAsm())  // the rows of four limbs and more without a call each
    for (; i < n - 4; ++i) r[n + i] = AddMul1Adx(r + 2 * i + 1, a + i + 1, n - i - 1, a[i]);
  for (; i < n - 1; ++i) r[n + i] = AddMul1C(r + 2 * i + 1, a + i + 1, n - i - 1, a[i]);
  r[0] = 0;
  r[2 * n - 1] = 0;
  if (UseAsm()) {
    SqrDiagAdx(r, a, n);
    return;
  }
  Limb c = 0, bit = 0;
  for (int i = 0; i < n; ++i) {
    Limb lo = r[2 * i], hi = r[2 * i + 1];
    Limb dl = (lo << 1) | bit, dh = (hi << 1) | (lo >> 63);
    bit = hi >> 63;
    DLimb p = DLimb(a[i]) * a[i];
    DLimb s = DLimb(dl) + Lo(p) + c;
    r[2 * i] = Lo(s);
    s = DLimb(dh) + Hi(p) + Hi(s);
    r[2 * i + 1] = Lo(s);
    c = Hi(s);
  }
}

namespace {

// The recursive products, apart so that their large frames are only set up
// when used.
void MulLarge(Limb* r, const Limb* a, int an, const Limb* b, int bn, Limb* ws) {
  if (an == bn) {
    MulEq(r, a, b, an, ws);
    return;
  }
  // Chunks of bn limbs of a, each an equal-size product; the short tail
  // recurses with the roles exchanged.
  Limb* t = ws;  // 2 bn limbs
  ws += 2 * bn;
  std::memset(r, 0, sizeof(Limb) * (an + bn));
  int off = 0;
  for (; off + bn <= an; off += bn) {
    MulEq(t, a + off, b, bn, ws);
    Add(r + off, r + off, an + bn - off, t, 2 * bn);
  }
  int rest = an - off;
  if (rest > 0) {
    Mul(t, b, bn, a + off, rest, ws);
    Add(r + off, r + off, an + bn - off, t, bn + rest);
  }
}

}  // namespace

void Mul(Limb* r, const Limb* a, int an, const Limb* b, int bn, Limb* ws) {
  KX_ASSERT(an >= bn && bn >= 1);
  KX_ASSERT(Apart(r, an + bn, a, an) && Apart(r, an + bn, b, bn));
  KX_ASSERT(tune::mul_karatsuba >= kMinKaratsuba);
  if (bn < tune::mul_karatsuba) {
    MulBasecase(r, a, an, b, bn);
    return;
  }
  KX_ASSERT(ws && Apart(r, an + bn, ws, MulScratch(an, bn)));
  MulLarge(r, a, an, b, bn, ws);
}

void Sqr(Limb* r, const Limb* a, int n, Limb* ws) {
  KX_ASSERT(n >= 1 && Apart(r, 2 * n, a, n));
  KX_ASSERT(tune::sqr_karatsuba >= kMinKaratsuba);
  if (n < tune::sqr_karatsuba) {
    SqrBasecase(r, a, n);
    return;
  }
  KX_ASSERT(ws && Apart(r, 2 * n, ws, SqrScratch(n)));
  SqrEq(r, a, n, ws);
}

Limb DivRem1(Limb* q, const Limb* a, int n, Limb d) {
  KX_ASSERT(n >= 1 && d >= 1 && (q == a || Apart(q, n, a, n)));
  if (n == 1) {  // cheaper than the inverse
    Limb x = a[0];
    q[0] = x / d;
    return x % d;
  }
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
  KX_ASSERT(n >= 1 && d >= 1);
  if (n == 1) return a[0] % d;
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

namespace {

// Both word routines: the top n mod 4 words as one short limb, then whole
// limbs (unaligned) from the top, each divided as (r B + x) 2^s by d 2^s so
// that no neighbouring limb is needed for the normalising shift.
template <bool kStore>
Limb WordsByWord(uint16_t* w, const uint16_t* cw, int n, Limb d) {
  KX_ASSERT(n >= 0 && d >= 1);
  const int s = __builtin_clzll(d);
  const Limb dn = Limb(d) << s, di = InvertLimb(dn);
  const int full = n / 4;
  Limb r = 0;
  if (n > 4 * full) {
    Limb t = 0;
    for (int k = n - 1; k >= 4 * full; --k) t = (t << 16) | cw[k];
    if (kStore) {
      Limb q = t / d;
      for (int k = 4 * full; k < n; ++k, q >>= 16) w[k] = uint16_t(q);
    }
    r = t % d;
  }
  for (int k = full - 1; k >= 0; --k) {
    Limb x, rr;
    std::memcpy(&x, cw + 4 * k, 8);
    const Limb q = Div2by1(rr, s ? (r << s) | (x >> (64 - s)) : r, x << s, dn, di);
    if (kStore) std::memcpy(w + 4 * k, &q, 8);
    r = rr >> s;
  }
  return r;
}

}  // namespace

uint16_t DivRemWords(uint16_t* w, int n, uint16_t d) {
  return uint16_t(WordsByWord<true>(w, w, n, d));
}
Limb DivRem1Words(uint16_t* w, int n, Limb d) { return WordsByWord<true>(w, w, n, d); }
// Without a quotient the chain of dependent divisions is avoided: with
// c_k = B^k mod d (each below 2^16), four limbs at a time fold into a 2-limb
// residue S := x0 + x1 c1 + x2 c2 + x3 c3 + S_lo c4 + S_hi c5, which stays
// below 2^83, and only the final S is divided.
uint16_t ModWords(const uint16_t* w, int n, uint16_t d) {
  KX_ASSERT(n >= 0 && d >= 1);
  const int full = n / 4;
  Limb t = 0;
  for (int k = n - 1; k >= 4 * full; --k) t = (t << 16) | w[k];
  if (full == 0) return uint16_t(t % d);
  if (full < 4) return uint16_t(WordsByWord<false>(nullptr, w, n, d));
  Limb c[6];
  c[1] = (~Limb(0) % d + 1) % d;
  for (int k = 2; k <= 5; ++k) c[k] = c[k - 1] * c[1] % d;
  auto limb = [w](int k) {
    Limb x;
    std::memcpy(&x, w + 4 * k, 8);
    return x;
  };
  DLimb S = t;
  int k = full - 1;
  for (; (k + 1) % 4 != 0; --k) S = DLimb(Lo(S)) * c[1] + DLimb(Hi(S)) * c[2] + limb(k);
  for (; k >= 3; k -= 4)
    S = DLimb(limb(k - 3)) + DLimb(limb(k - 2)) * c[1] + DLimb(limb(k - 1)) * c[2] +
        DLimb(limb(k)) * c[3] + DLimb(Lo(S)) * c[4] + DLimb(Hi(S)) * c[5];
  const int s = __builtin_clzll(d);
  const Limb dn = Limb(d) << s, sh = Hi(S) % d, sl = Lo(S);
  Limb r;
  Div2by1(r, (sh << s) | (sl >> (64 - s)), sl << s, dn, InvertLimb(dn));
  return uint16_t(r >> s);
}

namespace {
Limb DivDC(Limb* q, Limb* a, const Limb* d, int n, Limb* ws);
}  // namespace

namespace {
// DivRem, by halves only when by_halves and ws holds DivRemScratch (else
// detail::DivSchoolScratch).
void Divide(Limb* q, Limb* r, const Limb* a, int an, const Limb* d, int dn, Limb* ws,
            bool by_halves) {
  KX_ASSERT(an >= dn && dn >= 2 && d[dn - 1] != 0 && ws);
  Limb* dd = ws;
  Limb* nn = ws + dn;
  int s = __builtin_clzll(d[dn - 1]);
  if (s) {
    LShift(dd, d, dn, s);
    nn[an] = LShift(nn, a, an, s);
  } else {
    std::memcpy(dd, d, sizeof(Limb) * dn);
    std::memcpy(nn, a, sizeof(Limb) * an);
    nn[an] = 0;
  }
  const int qn = an + 1 - dn;
  if (by_halves && dn >= tune::div_dc && qn >= dn) {
    // Blocks of dn quotient limbs from the top, each a 2dn-by-dn division
    // by halves; the qn mod dn top limbs first by the schoolbook.
    Limb* qt = q ? q : nn + an + 1;
    Limb* dcws = nn + an + 1 + (an - dn + 2);
    const int top = qn % dn;
    if (top) DivSchool(qt + qn - top, nn + qn - top, dn + top, dd, dn);
    for (int i = qn - top - dn; i >= 0; i -= dn) {
      const Limb qh = DivDC(qt + i, nn + i, dd, dn, dcws);
      KX_ASSERT(qh == 0);  // the top half is the previous remainder, below d
      (void)qh;
    }
  } else {
    DivSchool(q, nn, an + 1, dd, dn);
  }
  if (s)
    RShift(r, nn, dn, s);
  else
    std::memcpy(r, nn, sizeof(Limb) * dn);
}
}  // namespace

void DivRem(Limb* q, Limb* r, const Limb* a, int an, const Limb* d, int dn, Limb* ws) {
  KX_ASSERT(an >= dn && dn >= 2 && d[dn - 1] != 0);
  KX_ASSERT(tune::div_dc >= kMinDivDC);
  KX_ASSERT(ws && Apart(ws, DivRemScratch(an, dn), a, an) && Apart(ws, DivRemScratch(an, dn), d, dn));
  KX_ASSERT(!q || (Apart(q, an - dn + 1, a, an) && Apart(q, an - dn + 1, d, dn) &&
                   Apart(q, an - dn + 1, r, dn)));
  Divide(q, r, a, an, d, dn, ws, true);
}

namespace {

// A run of Euclid's steps as a matrix: (a, b) = M (a', b') with entries >= 0
// and determinant 1, so (a', b') = (m11 a - m01 b, m00 b - m10 a). Any such
// map keeps the gcd; the steps only decide how much it shrinks the pair.
struct Reduction {
  Limb m00 = 1, m01 = 0, m10 = 0, m11 = 1;
};

using Wide = unsigned __int128;

// floor(a / b) and a mod b for a >= b > 0: most quotients are below 5 and
// take subtractions instead of a 128-bit division.
inline Limb SmallQuotient(Wide a, Wide b, Wide& r) {
  r = a - b;
  Limb q = 1;
  while (r >= b && q < 4) {
    r -= b;
    ++q;
  }
  if (r >= b) {
    const Wide more = r / b;
    r -= more * b;
    q += Limb(more);
  }
  return q;
}

// Euclid's steps on the leading 128 bits a, b of two numbers (taken at the
// same shift), kept only while every new remainder stays at 2^65 or more.
// Then a = m00 a' + m01 b' >= 2^65 max(m00, m01) bounds the entries below
// 2^63, and the matrix applied to the whole numbers leaves two positive
// values: each differs from its leading part (at that shift) by less than
// 2^63 units, and the part is at least 2^65. False when no step qualifies.
bool LeadingSteps(Wide a, Wide b, Reduction& m) {
  constexpr Wide kLim = Wide(1) << 65;
  if (a < kLim || b < kLim) return false;
  Limb m00 = 1, m01 = 0, m10 = 0, m11 = 1;
  bool any = false;
  bool a_turn = a >= b;
  for (;;) {
    if (a_turn) {  // a -= q b: the second column gains q times the first
      if (a - b < kLim) break;
      Wide r;
      Limb q = SmallQuotient(a, b, r);
      const bool last = r < kLim;  // q - 1 steps still leave r + b >= 2^65
      if (last) {
        --q;
        r += b;
      }
      m01 += q * m00;
      m11 += q * m10;
      a = r;
      any = true;
      if (last) break;
    } else {  // b -= q a: the first column gains q times the second
      if (b - a < kLim) break;
      Wide r;
      Limb q = SmallQuotient(b, a, r);
      const bool last = r < kLim;
      if (last) {
        --q;
        r += a;
      }
      m00 += q * m01;
      m10 += q * m11;
      b = r;
      any = true;
      if (last) break;
    }
    a_turn = !a_turn;
  }
  m = {m00, m01, m10, m11};
  return any;
}

// The 128 bits of x[0 .. n) (n >= 3) below bit 64 n - s.
inline Wide Top128(const Limb* x, int n, int s) {
  if (s == 0) return (Wide(x[n - 1]) << 64) | x[n - 2];
  const Limb hi = (x[n - 1] << s) | (x[n - 2] >> (64 - s));
  const Limb lo = (x[n - 2] << s) | (x[n - 3] >> (64 - s));
  return (Wide(hi) << 64) | lo;
}

// (nu, nv) := M^-1 (u, v) over n limbs. False unless both results lie in
// [0, B^n), which a reduction from LeadingSteps guarantees.
bool ApplyInverse(Limb* nu, Limb* nv, const Limb* u, const Limb* v, int n, const Reduction& m) {
  return Mul1(nu, u, n, m.m11) == SubMul1(nu, v, n, m.m01) &&
         Mul1(nv, v, n, m.m00) == SubMul1(nv, u, n, m.m10);
}

inline int CtzWide(Wide x) {
  const Limb lo = Limb(x);
  return lo ? __builtin_ctzll(lo) : 64 + __builtin_ctzll(Limb(x >> 64));
}

// Binary gcd of two-limb numbers, not both zero.
Wide GcdWide(Wide u, Wide v) {
  if (u == 0) return v;
  if (v == 0) return u;
  const int s = CtzWide(u | v);
  u >>= CtzWide(u);
  do {
    v >>= CtzWide(v);
    if (u > v) std::swap(u, v);
    v -= u;
  } while (v);
  return u << s;
}

inline bool Less(const Limb* x, int xn, const Limb* y, int yn) {
  return xn != yn ? xn < yn : CmpN(x, y, xn) < 0;
}

}  // namespace

// Lehmer's gcd on double limbs. Each pass takes the leading 128 bits of u
// and v at one shift, runs Euclid's steps on them as far as they are surely
// valid for the whole numbers (LeadingSteps: about 63 bits), and applies
// the matrix to u and v in one pass of four single-limb products. A pass
// that finds no such step (a large quotient, or v much shorter than u) is
// one full division instead. Each pass shrinks the larger number, and a
// matrix whose result would not be nonnegative (not expected) falls back to
// the division as well, so the loop ends on every input.
int Gcd(Limb* g, Limb* a, int an, Limb* b, int bn, Limb* ws) {
  KX_ASSERT(an >= 0 && bn >= 0 && Apart(a, an, b, bn));
  const int mx = an > bn ? an : bn;
  KX_ASSERT(mx == 0 || (ws && Apart(ws, GcdScratch(an, bn), a, mx) && Apart(ws, GcdScratch(an, bn), b, mx)));
  Limb* u = a;
  Limb* v = b;
  Limb* nu = ws;  // the free pair the next pass writes
  Limb* nv = ws + mx + 1;
  Limb* dws = ws + 2 * (mx + 1);
  int un = Norm(a, an), vn = Norm(b, bn);
  if (Less(u, un, v, vn)) {
    std::swap(u, v);
    std::swap(un, vn);
  }
  for (;;) {  // u >= v
    if (vn == 0) break;
    if (un == 1) {
      u[0] = Gcd1(u[0], v[0]);
      break;
    }
    if (vn == 1) {
      u[0] = Gcd1(v[0], Mod1(u, un, v[0]));
      un = 1;
      break;
    }
    if (un == 2) {
      const Wide x = GcdWide((Wide(u[1]) << 64) | u[0], (Wide(v[1]) << 64) | v[0]);
      u[0] = Limb(x);
      u[1] = Limb(x >> 64);
      un = Norm(u, 2);
      break;
    }
    for (int i = vn; i < un; ++i) v[i] = 0;
    const int s = __builtin_clzll(u[un - 1]);
    Reduction m;
    if (!LeadingSteps(Top128(u, un, s), Top128(v, un, s), m) ||
        !ApplyInverse(nu, nv, u, v, un, m)) {
      Divide(nullptr, u, u, un, v, vn, dws, false);
      un = Norm(u, vn);
      std::swap(u, v);
      std::swap(un, vn);
      continue;
    }
    std::swap(u, nu);
    std::swap(v, nv);
    vn = Norm(v, un);
    un = Norm(u, un);
    KX_ASSERT(un > 0 && vn > 0);
    if (Less(u, un, v, vn)) {
      std::swap(u, v);
      std::swap(un, vn);
    }
  }
  if (g != u) std::memmove(g, u, sizeof(Limb) * un);
  return un;
}

// ---- square root with remainder ---------------------------------------------
// Zimmermann's Karatsuba square root, in place: the radicand is split into
// quarters, the root of the top half is taken recursively and the low half of
// the root comes from one division by that root.

namespace {

using u128 = unsigned __int128;

// Two half-size divisions, each a division by the top half of d followed by
// one product: q[0 .. n) and the returned top limb := a / d, a[0 .. n) := a
// mod d, for a = a[0 .. 2n), d = d[0 .. n) with its top bit set; ws holds
// detail::DivDCScratch(n).
Limb DivDC(Limb* q, Limb* a, const Limb* d, int n, Limb* ws) {
  KX_ASSERT(n >= 2 && (d[n - 1] >> 63) == 1);
  KX_ASSERT(Apart(q, n, a, 2 * n) && Apart(q, n, d, n) && Apart(a, 2 * n, d, n));
  KX_ASSERT(Apart(ws, detail::DivDCScratch(n), a, 2 * n) && Apart(ws, detail::DivDCScratch(n), q, n));
  if (n < tune::div_dc) {
    Limb* t = ws;
    Divide(t, a, a, 2 * n, d, n, ws + n + 1, false);
    std::memcpy(q, t, sizeof(Limb) * n);
    return t[n];
  }
  const int lo = n / 2, hi = n - lo;
  Limb* t = ws;  // n limbs, free while the halves recurse
  // top hi quotient limbs from a[2lo .. 2n) / d[lo .. n), then less q1 d0
  Limb qh = DivDC(q + lo, a + 2 * lo, d + lo, hi, ws);
  Mul(t, q + lo, hi, d, lo, ws + n);
  Limb cy = SubN(a + lo, a + lo, t, n);
  if (qh) cy += SubN(a + n, a + n, d, lo);
  while (cy) {
    qh -= Sub1(q + lo, hi, 1);
    cy -= AddN(a + lo, a + lo, d, n);
  }
  // low lo limbs from a[hi .. n + lo) / d[hi .. n), then less q0 d[0 .. hi)
  Limb ql = DivDC(q, a + hi, d + hi, lo, ws);
  Mul(t, d, hi, q, lo, ws + n);
  cy = SubN(a, a, t, n);
  if (ql) cy += SubN(a + lo, a + lo, d, hi);
  while (cy) {
    Sub1(q, lo, 1);
    cy -= AddN(a, a, d, n);
  }
  return qh;
}

// q[0 .. an-dn+1) := a / d, r[0 .. dn) := a mod d for dn >= 1, d[dn-1] != 0.
void DivAny(Limb* q, Limb* r, const Limb* a, int an, const Limb* d, int dn, Limb* ws) {
  if (dn == 1)
    r[0] = DivRem1(q, a, an, d[0]);
  else
    DivRem(q, r, a, an, d, dn, ws);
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

// Scratch of one level of SqrtRemN at n limbs (the division and the square),
// and of the whole recursion.
int SqrtLevelScratch(int n) {
  const int l = n / 2, h = n - l;
  int w = detail::Max(DivRemScratch(n, h), SqrScratch(l));
  if (h >= kMinDivDC) w = detail::Max(w, detail::DivDCScratch(h));
  return w;
}
int SqrtInnerScratch(int n) {
  return n == 1 ? 0 : detail::Max(SqrtInnerScratch(n - n / 2), SqrtLevelScratch(n));
}

// s[0 .. n) := floor(sqrt(a)) for a = a[0 .. 2n) with a[2n-1] >= 2^62; the
// remainder a - s^2 (<= 2s) replaces a[0 .. n) and its top limb (0 or 1) is
// returned. a[n .. 2n) is used as scratch. Without need_rem only s is exact
// (the top call of a root alone). q holds n/2 + 2 limbs, ws
// SqrtInnerScratch(n).
Limb SqrtRemN(Limb* s, Limb* a, int n, Limb* q, Limb* ws, bool need_rem) {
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
  Limb c = SqrtRemN(s + l, a + 2 * l, h, q, ws, true);
  if (c) SubN(a + 2 * l, a + 2 * l, s + l, h);  // r' >= B^h: count one s' in q
  // (r' B^l + a1) / s' = 2 Q + odd, remainder u into a[l .. n).
  Limb qh = c;
  if (h >= kMinDivDC) {
    // as 2h limbs (a zero limb on top when n is odd: a[n + l] is scratch)
    if (l < h) a[n + l] = 0;
    Limb top = DivDC(q, a + l, s + l, h, ws);
    qh += l < h ? q[l] : top;
  } else {
    DivAny(q, a + l, a + l, n, s + l, h, ws);
    qh += q[l];
  }
  std::memcpy(s, q, sizeof(Limb) * l);
  const Limb odd = s[0] & 1;
  for (int i = 0; i + 1 < l; ++i) s[i] = (s[i] >> 1) | (s[i + 1] << 63);
  s[l - 1] = (s[l - 1] >> 1) | (qh << 63);
  qh >>= 1;  // Q = qh B^l + s[0 .. l), qh <= 1 and then s[0 .. l) = 0
  long rc = odd ? long(AddN(a + l, a + l, s + l, h)) : 0;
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
      Sub1(s, n, 1);
      return 0;
    }
    if (big || (q1 != ~Limb(0) && ut >= u128(q1 + 1) * (q1 + 1))) return 0;
  }
  // r = u B^l + a0 - Q^2
  Sqr(a + n, s, l, ws);
  Limb b = qh + SubN(a, a, a + n, 2 * l);
  rc -= long(l == h ? b : Sub1(a + 2 * l, 1, b));
  qh = Add1(s + l, h, qh);
  if (rc < 0) {  // s := s - 1, r := r + 2 s + 1
    rc += long(AddMul1(a, s, n, 2) + 2 * qh);
    rc -= long(Sub1(a, n, 1));
    Sub1(s, n, 1);
  }
  return Limb(rc);
}

}  // namespace

int SqrtRemScratch(int an) {
  if (an <= 2) return 0;
  const int n = (an + 1) / 2;
  return 2 * n + n / 2 + 2 + SqrtInnerScratch(n);
}

void SqrtRem(Limb* s, Limb* r, const Limb* x, int xn, Limb* ws) {
  KX_ASSERT(xn >= 1 && x[xn - 1] != 0);
  const int n = (xn + 1) / 2;
  KX_ASSERT(Apart(s, n, x, xn) && (!r || (Apart(r, n + 1, x, xn) && Apart(r, n + 1, s, n))));
  if (xn <= 2) {
    u128 v = x[0] | (xn == 2 ? u128(x[1]) << 64 : 0);
    Limb t = SqrtSmall(v);
    s[0] = t;
    if (r) {
      u128 rm = v - u128(t) * t;
      r[0] = Limb(rm);
      r[1] = Limb(rm >> 64);
    }
    return;
  }
  KX_ASSERT(ws && Apart(ws, SqrtRemScratch(xn), x, xn) && Apart(ws, SqrtRemScratch(xn), s, n));
  // Scale by 4^k so that the top limb is >= 2^62 and the limb count even:
  // 4^k x = S^2 + R gives s = S >> k.
  const int k = __builtin_clzll(x[xn - 1]) / 2 + (xn % 2 ? 32 : 0);  // < 64
  Limb* a = ws;  // 2n limbs
  Limb* q = a + 2 * n;
  Limb* inner = q + n / 2 + 2;
  {
    std::memset(a, 0, sizeof(Limb) * 2 * n);
    const int sh = 2 * k, lw = sh / 64, bs = sh % 64;
    if (bs)
      a[xn + lw] = LShift(a + lw, x, xn, bs);
    else
      std::memcpy(a + lw, x, sizeof(Limb) * xn);
  }
  Limb rc = SqrtRemN(s, a, n, q, inner, r != nullptr);
  if (k == 0) {
    if (r) {
      std::memcpy(r, a, sizeof(Limb) * n);
      r[n] = rc;
    }
    return;
  }
  if (r) {  // 4^k x - (s 2^k)^2 = R + 2 s0 S - s0^2
    const Limb s0 = s[0] & ((Limb(1) << k) - 1);
    rc += AddMul1(a, s, n, 2 * s0);
    u128 sq = u128(s0) * s0;
    Limb b = Sub1(a, n, Limb(sq));
    b += Sub1(a + 1, n - 1, Limb(sq >> 64));
    rc -= b;
    a[n] = rc;
    const int sh = 2 * k, lw = sh / 64, bs = sh % 64;
    const int m = n + 1 - lw;
    if (bs)
      RShift(r, a + lw, m, bs);
    else
      std::memcpy(r, a + lw, sizeof(Limb) * m);
    for (int i = m; i < n + 1; ++i) r[i] = 0;
  }
  RShift(s, s, n, k);
}

// ---- Montgomery reduction ---------------------------------------------------
// One row per limb: u = t[i] minv makes t[i] vanish, t[i ..] += u m. The
// row's carry belongs at limb i + n; it is kept in the vanished t[i] and all
// carries are added in one pass at the end. With MULX/ADX the row is the
// inlined two-chain loop, so the whole reduction is one loop nest without
// calls.
void Redc(Limb* r, Limb* t, const Limb* m, int n, Limb minv) {
  KX_ASSERT(n >= 1 && (m[0] & 1) && m[0] * -minv == 1);
  KX_ASSERT(Apart(t, 2 * n, m, n) && (r == t + n || Apart(r, n, t, 2 * n)));
  if (UseAsm() && n >= 4) {
    for (int i = 0; i < n; ++i) t[i] = AddMul1Adx(t + i, m, n, t[i] * minv);
  } else {
    for (int i = 0; i < n; ++i) t[i] = AddMul1C(t + i, m, n, t[i] * minv);
  }
  Limb top = AddN(r, t + n, t, n);
  // r + top B^n < 2m
  if (top || CmpN(r, m, n) >= 0) SubN(r, r, m, n);
}

}  // namespace kx::kern
