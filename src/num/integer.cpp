// ValueImage layer of the integer kernel: signs, kinds, length limits and
// errors. Magnitudes are copied into host limb arrays (so an image is only
// ever read for its own N words and written for the result's), computed on
// with kernel.h, and written back normalised.
#include "num/integer.h"

#include <cstring>

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

#include "num/kernel.h"

namespace kx::ki {

namespace {

using kern::Limb;
// Limbs of a slot (544 words); the 540-word limits are checked here.
constexpr int kLimbs = kSlotWords / 4;

// Kernel scratch for operands of up to kLimbs + 1 limbs and their products.
// Kernel calls are leaves, so one block serves every call.
constexpr int kScratchLimbs =
    kern::detail::Max(kern::detail::Max(kern::MulScratch(kLimbs + 1, kLimbs + 1),
                                        kern::SqrScratch(kLimbs + 1)),
                      kern::detail::Max(kern::DivRemScratch(kLimbs + 2, kLimbs + 1),
                                        kern::GcdScratch(kLimbs + 1, kLimbs + 1)));
thread_local Limb scratch[kScratchLimbs];
inline Limb* Ws() { return scratch; }

// Limbs holding w words.
inline int LimbsFor(int w) { return (w + 3) / 4; }

// Word copies: short ones by 8-byte chunks, since neither a library call nor
// a string instruction pays off at those sizes.
inline void CopyWords(void* dst, const void* src, int w) {
  if (w >= 64) {  // long enough for the library's vector copy
    std::memcpy(dst, src, size_t(w) * 2);
    return;
  }
  auto* d = static_cast<char*>(dst);
  auto* s = static_cast<const char*>(src);
  int i = 0;
  for (; i + 4 <= w; i += 4) {
    uint64_t t;
    __builtin_memcpy(&t, s + 2 * i, 8);
    __builtin_memcpy(d + 2 * i, &t, 8);
    __asm__("" ::: "memory");  // keep it a loop of moves
  }
  for (; i < w; ++i) {
    uint16_t t;
    __builtin_memcpy(&t, s + 2 * i, 2);
    __builtin_memcpy(d + 2 * i, &t, 2);
  }
}

// Magnitude of v into l; returns its limb count (the top limb zero-padded).
inline int Load(Limb* l, const Word* v) {
  int w = Len(v), n = LimbsFor(w);
  if (w > kMaxWords + 3) [[unlikely]] Raise(Msg::TooLarge);  // a poked header
  if (n) l[n - 1] = 0;
  CopyWords(l, v + 1, w);
  return n;
}

// Magnitude of v placed `shift` words up (zero words below); returns limbs.
inline int LoadShifted(Limb* l, const Word* v, int shift) {
  int w = Len(v) + shift, n = LimbsFor(w);
  for (int i = 0; i < n; ++i) l[i] = 0;
  CopyWords(reinterpret_cast<char*>(l) + 2 * shift, v + 1, Len(v));
  return n;
}

// Significant words of an n-limb magnitude.
inline int WordLen(const Limb* l, int n) {
  n = kern::Norm(l, n);
  if (!n) return 0;
  return 4 * (n - 1) + (79 - __builtin_clzll(l[n - 1])) / 16;
}

// v := magnitude l with header bits hb (kind, sign), dropping the lowest `drop`
// words. The undropped length must fit in 540 words.
void Store(Word* v, Word hb, const Limb* l, int n, int drop = 0) {
  int w = WordLen(l, n);
  if (w > kMaxWords) Raise(Msg::TooLarge);
  w -= drop;
  if (w <= 0) {
    v[0] = 0;
    return;
  }
  CopyWords(v + 1, reinterpret_cast<const char*>(l) + 2 * drop, w);
  v[0] = Word(hb | w);
}

inline Word SignIf(bool neg) { return neg ? kSignBit : 0; }

// Operands of at most four words take one-limb paths.
inline bool IsSmall(const Word* v) { return Len(v) <= 4; }
inline uint64_t Small(const Word* v) {
  uint64_t x = 0;
  for (int i = Len(v); i >= 1; --i) x = (x << 16) | v[i];
  return x;
}
// v := magnitude x with header bits hb (zero gives header 0).
inline void StoreSmall(Word* v, Word hb, kern::DLimb x) {
  int n = 0;
  for (; x; x >>= 16) v[++n] = Word(x);
  v[0] = n ? Word(hb | n) : 0;
}

// Sums and differences on the images in place: 16-bit words least
// significant first are 64-bit limbs in memory, read and written unaligned.
// The destination's words above its length are zeroed first (its slot has
// the room); the source's top limb is assembled from its own words only.
inline Limb LimbAt(const Word* w, int k) {
  Limb x;
  std::memcpy(&x, w + 4 * k, 8);
  return x;
}
inline void PutLimb(Word* w, int k, Limb x) { std::memcpy(w + 4 * k, &x, 8); }
// Limb k of the n-word magnitude w, zero-extended past n.
inline Limb LimbOf(const Word* w, int n, int k) {
  if (4 * k + 4 <= n) return LimbAt(w, k);
  Limb x = 0;
  for (int j = n - 1; j >= 4 * k; --j) x = (x << 16) | w[j];
  return x;
}
#if defined(__x86_64__)
inline Limb AddC(Limb x, Limb y, unsigned char& c) {
  unsigned long long r;
  c = _addcarry_u64(c, x, y, &r);
  return r;
}
inline Limb SubB(Limb x, Limb y, unsigned char& b) {
  unsigned long long r;
  b = _subborrow_u64(b, x, y, &r);
  return r;
}
#else
inline Limb AddC(Limb x, Limb y, unsigned char& c) {
  const kern::DLimb s = kern::DLimb(x) + y + c;
  c = static_cast<unsigned char>(s >> 64);
  return Limb(s);
}
inline Limb SubB(Limb x, Limb y, unsigned char& b) {
  const kern::DLimb d = kern::DLimb(x) - y - b;
  b = static_cast<unsigned char>((d >> 64) & 1);
  return Limb(d);
}
#endif

// a := a + (-1)^bneg |b| in place for nonzero a and b of at most 539 words
// (so that no result passes 540 words).
void AddSignedInPlace(Word* a, const Word* b, bool bneg) {
  const Word kind = KindOf(a);
  const bool aneg = IsNeg(a);
  const int la = Len(a), lb = Len(b), n = la > lb ? la : lb;
  Word* aw = a + 1;
  const Word* bw = b + 1;
  for (int i = la; i < n + 4; ++i) aw[i] = 0;  // n + 4 <= 543 words
  const int limbs = (n + 3) / 4, blimbs = (lb + 3) / 4;
  const int bfull = lb / 4;
  if (aneg == bneg) {
    int k = bfull;
    auto c = static_cast<unsigned char>(kern::AddNWords(aw, aw, bw, bfull));
    if (k < blimbs) PutLimb(aw, k, AddC(LimbAt(aw, k), LimbOf(bw, lb, k), c)), ++k;
    for (; c && k <= limbs; ++k) PutLimb(aw, k, AddC(LimbAt(aw, k), 0, c));
    a[0] = Word(kind | SignIf(aneg) | (aw[n] ? n + 1 : n));
    return;
  }
  const int cmp = CmpMag(a, b);
  if (cmp == 0) {
    a[0] = 0;
    return;
  }
  unsigned char br = 0;
  int k = bfull;
  if (cmp > 0) {  // |a| - |b|, a's sign
    br = static_cast<unsigned char>(kern::SubNWords(aw, aw, bw, bfull));
    if (k < blimbs) PutLimb(aw, k, SubB(LimbAt(aw, k), LimbOf(bw, lb, k), br)), ++k;
    for (; br && k < limbs; ++k) PutLimb(aw, k, SubB(LimbAt(aw, k), 0, br));
  } else {  // |b| - |a|, b's sign; a's limbs are read before each is written
    br = static_cast<unsigned char>(kern::SubNWords(aw, bw, aw, bfull));
    if (k < blimbs) PutLimb(aw, k, SubB(LimbOf(bw, lb, k), LimbAt(aw, k), br));
  }
  int len = n;
  while (aw[len - 1] == 0) --len;  // nonzero: the magnitudes differ
  a[0] = Word(kind | SignIf(cmp > 0 ? aneg : bneg) | len);
}

// Magnitude of a := m times the ls-word magnitude s (which may be a's own),
// for a product of at most cap <= 540 words, with header bits hb.
void MulLimbInto(Word* a, Word hb, const Word* s, int ls, Limb m, int cap) {
  Word* aw = a + 1;
  const int full = ls / 4;
  Limb c = kern::Mul1Words(aw, s, full, m);
  int k = full;
  if (ls % 4) {
    const kern::DLimb p = kern::DLimb(LimbOf(s, ls, k)) * m + c;
    PutLimb(aw, k, Limb(p));
    c = Limb(p >> 64);
    ++k;
  }
  const int top = cap - 4 * k;  // the words of c within the product (at most 4)
  if (top > 0) std::memcpy(aw + 4 * k, &c, size_t(top) * 2);
  int len = cap;
  while (len > 0 && aw[len - 1] == 0) --len;
  a[0] = len ? Word(hb | len) : 0;
}

// a := a + (-1)^bneg |b| for nonzero a and b.
void AddSigned(Word* a, const Word* b, bool bneg) {
  const Word kind = KindOf(a);
  const bool aneg = IsNeg(a);
  if (IsSmall(a) && IsSmall(b)) {
    uint64_t p = Small(a), q = Small(b);
    if (aneg == bneg)
      StoreSmall(a, Word(kind | SignIf(aneg)), kern::DLimb(p) + q);
    else if (p >= q)
      StoreSmall(a, Word(kind | SignIf(aneg)), p - q);
    else
      StoreSmall(a, Word(kind | SignIf(bneg)), q - p);
    return;
  }
  if (Len(a) < kMaxWords && Len(b) < kMaxWords) {
    AddSignedInPlace(a, b, bneg);
    return;
  }
  Limb x[kLimbs + 1], y[kLimbs + 1];
  int xn = Load(x, a), yn = Load(y, b);
  if (aneg == bneg) {
    Limb r[kLimbs + 1];
    int n;
    if (xn >= yn) {
      r[xn] = kern::Add(r, x, xn, y, yn);
      n = xn + 1;
    } else {
      r[yn] = kern::Add(r, y, yn, x, xn);
      n = yn + 1;
    }
    Store(a, Word(kind | SignIf(aneg)), r, n);
    return;
  }
  int c = CmpMag(a, b);
  if (c == 0) {
    a[0] = 0;
  } else if (c > 0) {
    kern::Sub(x, x, xn, y, yn);
    Store(a, Word(kind | SignIf(aneg)), x, xn);
  } else {
    kern::Sub(y, y, yn, x, xn);
    Store(a, Word(kind | SignIf(bneg)), y, yn);
  }
}

// |a| += w in place (the image's words only, growing by one word at most).
void AddMagWord(Word* a, Word w) {
  int n = Len(a);
  uint32_t c = w;
  for (int i = 1; i <= n && c; ++i) {
    c += a[i];
    a[i] = Word(c);
    c >>= 16;
  }
  if (c) {
    if (n >= kMaxWords) Raise(Msg::TooLarge);
    a[n + 1] = 1;
    a[0] = Word(a[0] + 1);
  }
}

// a := a + (-1)^wneg w, sign-aware.
void AddSignedWord(Word* a, Word w, bool wneg) {
  if (w == 0) return;
  if (IsZero(a)) {
    a[0] = Word(1 | SignIf(wneg));
    a[1] = w;
    return;
  }
  if (IsNeg(a) == wneg) {
    AddMagWord(a, w);
    return;
  }
  int n = Len(a);
  if (n == 1 && a[1] <= w) {  // crosses or reaches zero
    if (a[1] == w) {
      a[0] = 0;
    } else {
      a[1] = Word(w - a[1]);
      a[0] ^= kSignBit;
    }
    return;
  }
  uint32_t b = w;
  for (int i = 1; i <= n && b; ++i) {
    uint32_t x = a[i];
    a[i] = Word(x - b);
    b = x < b;
  }
  Normalize(a);
}

// Magnitude quotient and remainder: q (limbs qn) and r (limbs rn).
// y is nonzero and normalised to yn limbs.
void DivMag(Limb* q, int& qn, Limb* r, int& rn, const Limb* x, int xn, const Limb* y, int yn) {
  xn = kern::Norm(x, xn);
  if (xn < yn) {
    qn = 0;
    std::memcpy(r, x, size_t(xn) * 8);
    rn = xn;
    return;
  }
  if (yn == 1) {
    r[0] = kern::DivRem1(q, x, xn, y[0]);
    qn = xn;
    rn = 1;
    return;
  }
  kern::DivRem(q, r, x, xn, y, yn, Ws());
  qn = xn - yn + 1;
  rn = yn;
}

}  // namespace

int CmpMag(const Word* a, const Word* b) {
  int la = Len(a), lb = Len(b);
  if (la != lb) return la < lb ? -1 : 1;
  for (int i = la; i >= 1; --i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

int Cmp(const Word* a, const Word* b) {
  bool an = IsNeg(a) && Len(a), bn = IsNeg(b) && Len(b);
  if (an != bn) return an ? -1 : 1;
  int c = CmpMag(a, b);
  return an ? -c : c;
}

void Add(Word* a, const Word* b) {
  if (IsZero(b)) return;
  if (IsZero(a)) {
    CopyValue(a, b);
    return;
  }
  AddSigned(a, b, IsNeg(b));
}

void Sub(Word* a, const Word* b) {
  if (IsZero(b)) return;
  if (IsZero(a)) {
    CopyValue(a, b);
    a[0] ^= kSignBit;
    return;
  }
  AddSigned(a, b, !IsNeg(b));
}

// The product of the magnitudes of a and b into r (2 * kLimbs + 2 limbs);
// returns its limb count.
static int MulMagnitudes(Limb* r, const Word* a, const Word* b) {
  Limb x[kLimbs + 1], y[kLimbs + 1];
  int xn = Load(x, a), yn = Load(y, b);
  if (xn >= yn)
    kern::Mul(r, x, xn, y, yn, Ws());
  else
    kern::Mul(r, y, yn, x, xn, Ws());
  return xn + yn;
}

void Mul(Word* a, const Word* b, int point) {
  if (IsZero(a)) return;
  if (IsZero(b)) {
    a[0] = 0;
    return;
  }
  if (Len(a) + Len(b) > kMaxWords + 1) Raise(Msg::TooLarge);
  const bool ra = KindOf(a) == kKindReal, rb = KindOf(b) == kKindReal;
  const Word hb = Word(((ra || rb) ? kKindReal : 0) | SignIf(IsNeg(a) != IsNeg(b)));
  if (IsSmall(a) && IsSmall(b)) {
    kern::DLimb p = kern::DLimb(Small(a)) * Small(b);
    if (ra && rb) p = point < 8 ? p >> (16 * point) : 0;
    StoreSmall(a, hb, p);
    return;
  }
  // A one-limb factor on the images in place, when the product fits surely.
  if (!(ra && rb) && Len(a) + Len(b) <= kMaxWords && (IsSmall(a) || IsSmall(b))) {
    if (IsSmall(b))
      MulLimbInto(a, hb, a + 1, Len(a), Small(b), Len(a) + Len(b));
    else
      MulLimbInto(a, hb, b + 1, Len(b), Small(a), Len(a) + Len(b));
    return;
  }
  Limb r[2 * kLimbs + 2];
  const int la = Len(a);
  if (la == Len(b) && std::memcmp(a + 1, b + 1, size_t(la) * 2) == 0) {
    // Equal magnitudes (X*X): the square is about two thirds of a product.
    Limb x[kLimbs + 1];
    const int xn = Load(x, a);
    kern::Sqr(r, x, xn, Ws());
    Store(a, hb, r, 2 * xn, (ra && rb) ? point : 0);
    return;
  }
  Store(a, hb, r, MulMagnitudes(r, a, b), (ra && rb) ? point : 0);
}

bool ProductFits(const Word* a, const Word* b) {
  int la = Len(a), lb = Len(b);
  if (la == 0 || lb == 0 || la + lb <= kMaxWords) return true;
  if (la + lb > kMaxWords + 1) return false;
  // 541 words of factors: whether the top word of the product is zero.
  Limb r[2 * kLimbs + 2];
  return WordLen(r, MulMagnitudes(r, a, b)) <= kMaxWords;
}

void Sqr(Word* a, int point) {
  if (IsZero(a)) return;
  if (2 * Len(a) > kMaxWords) Raise(Msg::TooLarge);
  const bool ra = KindOf(a) == kKindReal;
  if (IsSmall(a)) {
    uint64_t x = Small(a);
    kern::DLimb p = kern::DLimb(x) * x;
    if (ra) p = point < 8 ? p >> (16 * point) : 0;
    StoreSmall(a, ra ? kKindReal : 0, p);
    return;
  }
  Limb x[kLimbs + 1], r[2 * kLimbs + 2];
  int xn = Load(x, a);
  kern::Sqr(r, x, xn, Ws());
  Store(a, ra ? kKindReal : 0, r, 2 * xn, ra ? point : 0);
}

void IntDiv(Word* a, const Word* b, Word* rem) {
  if (KindOf(a) != kKindInt || KindOf(b) != kKindInt) Raise(Msg::IntDivFraction);
  if (IsZero(b)) Raise(Msg::DivByZero);
  if (IsZero(a)) {
    rem[0] = 0;
    return;
  }
  const bool aneg = IsNeg(a), bneg = IsNeg(b);
  if (IsSmall(a) && IsSmall(b)) {
    uint64_t x = Small(a), y = Small(b), q = x / y, r = x % y;
    if (aneg && r) {
      ++q;
      r = y - r;
    }
    StoreSmall(rem, 0, r);
    StoreSmall(a, SignIf(aneg != bneg), q);
    return;
  }
  if (IsSmall(b) && Len(a) <= kMaxWords) {  // a one-limb divisor on a's words in place
    const Limb y = Small(b);
    Limb r = kern::DivRem1Words(a + 1, Len(a), y);
    a[0] = Word(Len(a));  // sign and kind apart while the magnitude settles
    Normalize(a);
    if (aneg && r) {
      AddMagWord(a, 1);  // q + 1 <= |a|: no growth past a's length
      r = y - r;
    }
    StoreSmall(rem, 0, r);
    if (!IsZero(a)) a[0] = Word(SignIf(aneg != bneg) | Len(a));
    return;
  }
  Limb x[kLimbs + 1], y[kLimbs + 1], q[kLimbs + 2], r[kLimbs + 1];
  int xn = Load(x, a), yn = kern::Norm(y, Load(y, b)), qn, rn;
  DivMag(q, qn, r, rn, x, xn, y, yn);
  if (aneg && kern::Norm(r, rn)) {
    // Euclidean: |a| = q|b| + r with r > 0 becomes (q + 1)|b| - (|b| - r).
    q[qn] = kern::Add1(q, qn, 1);
    ++qn;
    kern::Sub(r, y, yn, r, rn);
    rn = yn;
  }
  Store(rem, 0, r, rn);
  Store(a, SignIf(aneg != bneg), q, qn);
}

void RealDiv(Word* a, const Word* b, int point, Word* rem) {
  if (IsZero(b)) Raise(Msg::DivByZero);
  if (IsZero(a)) {
    rem[0] = 0;
    return;
  }
  const bool ra = KindOf(a) == kKindReal, rb = KindOf(b) == kKindReal;
  const int shift = (ra ? 0 : point) + (rb ? point : 0);
  if (Len(a) + shift > kMaxWords) Raise(Msg::TooLarge);
  Limb x[kLimbs + 1], y[kLimbs + 1], q[kLimbs + 2], r[kLimbs + 1];
  int xn = LoadShifted(x, a, shift), yn = kern::Norm(y, Load(y, b)), qn, rn;
  DivMag(q, qn, r, rn, x, xn, y, yn);
  Store(a, Word(kKindReal | SignIf(IsNeg(a) != IsNeg(b))), q, qn);
  rem[0] = 0;
}

void RemOnly(Word* r, const Word* m) {
  if (IsZero(m)) Raise(Msg::DivByZero);
  if (IsZero(r)) return;
  if (Len(m) == 1) {  // a one-word modulus folds the words without a quotient
    StoreSmall(r, 0, kern::ModWords(r + 1, Len(r), m[1]));
    return;
  }
  Limb x[kLimbs + 1], y[kLimbs + 1], q[kLimbs + 2], rr[kLimbs + 1];
  int xn = Load(x, r), yn = kern::Norm(y, Load(y, m)), qn, rn;
  if (yn == 1) {
    rr[0] = kern::Mod1(x, kern::Norm(x, xn), y[0]);
    rn = 1;
  } else {
    DivMag(q, qn, rr, rn, x, xn, y, yn);
  }
  Store(r, 0, rr, rn);
}

Word DivWord(Word* a, Word d) {
  if (d == 0) Raise(Msg::DivByZero);
  if (IsZero(a)) return 0;
  Word r = kern::DivRemWords(a + 1, Len(a), d);
  Normalize(a);
  return r;
}

Word ResWord(const Word* a, Word m) {
  if (KindOf(a) != kKindInt) Raise(Msg::BadParameter);
  if (m == 0) Raise(Msg::DivByZero);
  if (IsZero(a)) return 0;
  Word r = kern::ModWords(a + 1, Len(a), m);
  return (IsNeg(a) && r) ? Word(m - r) : r;
}

void AddWord(Word* a, Word w) { AddSignedWord(a, w, false); }
void SubWord(Word* a, Word w) { AddSignedWord(a, w, true); }

void Shift(Word* x, int32_t n) {
  if (n > 0xFFFF) Raise(Msg::TooLarge);
  if (IsZero(x) || n == 0) return;
  const Word hb = Word(x[0] & ~kLenMask);
  const int len = Len(x);
  Word* m = x + 1;
  if (n > 0) {
    const int ws = n / 16, bs = n % 16;
    int bits = (len - 1) * 16 + (32 - __builtin_clz(m[len - 1])) + n;
    if (bits > kMaxWords * 16) Raise(Msg::TooLarge);
    int nl = (bits + 15) / 16;
    // From the top down so the move may overlap its source.
    for (int i = nl - 1; i >= ws; --i) {
      int j = i - ws;  // source word feeding bit position from below
      uint32_t hi = j < len ? m[j] : 0;
      uint32_t lo = (bs && j >= 1 && j - 1 < len) ? m[j - 1] : 0;
      m[i] = bs ? Word((hi << bs) | (lo >> (16 - bs))) : Word(hi);
    }
    for (int i = 0; i < ws; ++i) m[i] = 0;
    x[0] = Word(hb | nl);
    return;
  }
  const int64_t s = -int64_t(n);
  if (s > 0xFFFF || s / 16 >= len) {
    x[0] = 0;
    return;
  }
  const int ws = int(s / 16), bs = int(s % 16);
  int nl = len - ws;
  for (int i = 0; i < nl; ++i) {
    uint32_t lo = m[i + ws];
    uint32_t hi = i + ws + 1 < len ? m[i + ws + 1] : 0;
    m[i] = bs ? Word((lo >> bs) | (hi << (16 - bs))) : Word(lo);
  }
  x[0] = Word(hb | nl);
  Normalize(x);
}

void Gcd(Word* out, const Word* a, const Word* b) {
  Limb x[kLimbs + 1], y[kLimbs + 1];
  int xn = Load(x, a), yn = Load(y, b);
  int gn = kern::Gcd(x, x, xn, y, yn, Ws());
  Store(out, 0, x, gn);
}

}  // namespace kx::ki
