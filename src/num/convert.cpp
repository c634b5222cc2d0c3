// Decimal and hexadecimal text <-> ValueImages.
//
// The digit loops work on a private copy of the magnitude in 64-bit limbs and
// take 19 decimal digits per pass (division by 10^19 with a precomputed
// reciprocal, multiplication by 10^19), which yields exactly the digits of the
// four-at-a-time conversion by 10000 in a fraction of the passes.
#include "num/convert.h"

#include "num/arith.h"
#include "num/arith_internal.h"
#include "num/integer.h"

namespace kx::convert {

namespace {

using u64 = uint64_t;
using u128 = unsigned __int128;

constexpr u64 kTen19 = 10000000000000000000ull;  // >= 2^63: already normalised
// floor((2^128 - 1) / 10^19) - 2^64, the reciprocal for the 2-by-1 division.
constexpr u64 kTen19Inv = u64((~u128(0)) / kTen19 - (u128(1) << 64));
constexpr int kLimbs = (kMaxWords + 3) / 4 + 1;  // 136: a value plus a carry limb

// Words w[0..n) into limbs; returns the limb count without top zero limbs.
int ToLimbs(const Word* w, int n, u64* limbs) {
  int m = (n + 3) / 4;
  if (m) limbs[m - 1] = 0;
  std::memcpy(limbs, w, size_t(n) * 2);
  while (m > 0 && limbs[m - 1] == 0) --m;
  return m;
}

// limbs := limbs / 10^19; returns the remainder.
u64 DivRemTen19(u64* limbs, int m) {
  u64 r = 0;
  for (int i = m - 1; i >= 0; --i) {
    u64 u0 = limbs[i];
    u128 q = u128(kTen19Inv) * r + ((u128(r) << 64) | u0);
    u64 q1 = u64(q >> 64) + 1, q0 = u64(q);
    u64 rr = u0 - q1 * kTen19;
    if (rr > q0) {
      --q1;
      rr += kTen19;
    }
    if (rr >= kTen19) {
      ++q1;
      rr -= kTen19;
    }
    limbs[i] = q1;
    r = rr;
  }
  return r;
}

void Put19(std::string& s, u64 x) {
  char buf[19];
  for (int i = 18; i >= 0; --i) {
    buf[i] = char('0' + x % 10);
    x /= 10;
  }
  s.append(buf, 19);
}

std::string MagnitudeDigits(const Word* w, int n) {
  if (n > kMaxWords) Raise(Msg::TooLarge);  // only a poked header claims more
  u64 limbs[kLimbs];
  int m = ToLimbs(w, n, limbs);
  if (m == 0) return "0";
  u64 groups[kLimbs * 2];  // 19-digit groups, least significant first
  int k = 0;
  while (m > 0) {
    groups[k++] = DivRemTen19(limbs, m);
    while (m > 0 && limbs[m - 1] == 0) --m;
  }
  std::string s = std::to_string(groups[k - 1]);
  s.reserve(size_t(k) * 19);
  for (int i = k - 2; i >= 0; --i) Put19(s, groups[i]);
  return s;
}

// The sign position and the number form of an integer or real.
std::string Signed(const Word* v, char positive) {
  std::string s(1, IsNeg(v) ? '-' : positive);
  s += IsReal(v) ? RealDigits(v) : IntegerDigits(v);
  return s;
}

}  // namespace

int FractionDigits() { return Num().point * 8 * 39456 / 65536; }

int PrintedFractionDigits() { return Num().school ? 2 * Num().point : FractionDigits(); }

std::string IntegerDigits(const Word* v) { return MagnitudeDigits(v + 1, Len(v)); }

std::string RealDigits(const Word* v) {
  int p = Num().point, n = Len(v);
  if (n > kMaxWords) Raise(Msg::TooLarge);
  std::string s = n > p ? MagnitudeDigits(v + 1 + p, n - p) : "0";
  s += '.';
  int nf = n < p ? n : p;
  bool any = false;
  for (int i = 1; i <= nf; ++i) any |= v[i] != 0;
  if (!any) return s + '0';
  // The fraction as limbs with zero words below it, so that it fills whole
  // limbs: multiplying by 10^19 carries the next 19 digits out at the top.
  int pad = (4 - p % 4) % 4, m = (p + pad) / 4;
  u64 limbs[kLimbs];
  Word* w = reinterpret_cast<Word*>(limbs);
  std::memset(limbs, 0, size_t(m) * 8);
  std::memcpy(w + pad, v + 1, size_t(nf) * 2);
  int d = PrintedFractionDigits();
  size_t point_at = s.size();
  for (int got = 0; got < d; got += 19) {
    u64 carry = 0;
    for (int i = 0; i < m; ++i) {
      u128 t = u128(limbs[i]) * kTen19 + carry;
      limbs[i] = u64(t);
      carry = u64(t >> 64);
    }
    Put19(s, carry);
  }
  s.resize(point_at + size_t(d));
  if (s.compare(s.size() - 4, 4, "9999") == 0) {
    // One unit in the last place: nines become zeros, the carry skips the point.
    size_t i = s.size();
    for (;;) {
      if (i == 0) {
        s.insert(s.begin(), '1');
        break;
      }
      char& c = s[--i];
      if (c == '.') continue;
      if (c == '9') {
        c = '0';
        continue;
      }
      ++c;
      break;
    }
  }
  size_t last = s.find_last_not_of('0');
  if (s[last] == '.') ++last;
  s.resize(last + 1);
  return s;
}

std::string FormatNumber(const Word* v) {
  switch (KindOf(v)) {
    case kKindInt:
    case kKindReal:
      return Signed(v, ' ');
    case kKindRational:
      return Signed(RatNum(v), ' ') + "/" + Signed(RatDen(v), '/');
    case kKindComplex: {
      std::string s = Signed(CplxRe(v), ' ');
      const Word* im = CplxIm(v);
      if (IsInt(im) && Len(im) == 1 && im[1] == 1)
        s += IsNeg(im) ? "-#i" : "+#i";
      else
        s += Signed(im, '+') + "#i";
      return s;
    }
    default:
      Raise(Msg::BadParameter);
  }
}

void ParseDecimal(std::string_view digits, Word* dst) {
  static constexpr u64 kPow10[20] = {1ull,
                                     10ull,
                                     100ull,
                                     1000ull,
                                     10000ull,
                                     100000ull,
                                     1000000ull,
                                     10000000ull,
                                     100000000ull,
                                     1000000000ull,
                                     10000000000ull,
                                     100000000000ull,
                                     1000000000000ull,
                                     10000000000000ull,
                                     100000000000000ull,
                                     1000000000000000ull,
                                     10000000000000000ull,
                                     100000000000000000ull,
                                     1000000000000000000ull,
                                     kTen19};
  u64 limbs[kLimbs];
  int m = 0;
  size_t i = 0, first = digits.size() % 19;
  if (first == 0) first = 19;
  while (i < digits.size()) {
    size_t take = i == 0 ? first : 19;
    u64 chunk = 0;
    for (size_t j = 0; j < take; ++j) chunk = chunk * 10 + u64(digits[i + j] - '0');
    i += take;
    u64 carry = chunk, mul = kPow10[take];
    for (int k = 0; k < m; ++k) {
      u128 t = u128(limbs[k]) * mul + carry;
      limbs[k] = u64(t);
      carry = u64(t >> 64);
    }
    if (carry) {
      if (m == kLimbs - 1) Raise(Msg::TooLarge);
      limbs[m++] = carry;
    }
  }
  const Word* w = reinterpret_cast<const Word*>(limbs);
  int n = m * 4;
  while (n > 0 && w[n - 1] == 0) --n;
  if (n > kMaxWords) Raise(Msg::TooLarge);
  std::memcpy(dst + 1, w, size_t(n) * 2);
  dst[0] = Word(n);
}

void ParseHex(std::string_view digits, Word* dst) {
  size_t i = 0;
  while (i < digits.size() && digits[i] == '0') ++i;
  digits.remove_prefix(i);
  size_t nd = digits.size();
  if (nd > size_t(kMaxWords) * 4) Raise(Msg::TooLarge);
  int n = int((nd + 3) / 4);
  for (int k = 1; k <= n; ++k) dst[k] = 0;
  for (size_t j = 0; j < nd; ++j) {
    char c = digits[nd - 1 - j];
    int d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    dst[1 + j / 4] = Word(dst[1 + j / 4] | (d << (4 * (j % 4))));
  }
  dst[0] = Word(n);
}

int WriteLiteral(const Word* v, uint8_t* out, bool long_form) {
  int n = Len(v);
  if (!long_form && n == 0) {
    out[0] = tok::kNumZero;
    return 1;
  }
  if (!long_form && n == 1) {
    out[0] = tok::kNumShort;
    out[1] = uint8_t(v[1]);
    out[2] = uint8_t(v[1] >> 8);
    return 3;
  }
  out[0] = tok::kNumLong;
  out[1] = uint8_t(n);
  out[2] = uint8_t(n >> 8);
  for (int i = 1; i <= n; ++i) {
    out[2 * i + 1] = uint8_t(v[i]);
    out[2 * i + 2] = uint8_t(v[i] >> 8);
  }
  return 3 + 2 * n;
}

int ReadLiteral(const uint8_t* p, Word* dst) {
  switch (p[0]) {
    case tok::kNumZero:
      dst[0] = 0;
      return 1;
    case tok::kNumShort:
      SetUInt(dst, uint16_t(p[1] | p[2] << 8));
      return 3;
    case tok::kNumLong: {
      int n = (p[1] | p[2] << 8) & kLenMask;
      if (n > kMaxWords) Raise(Msg::TooLarge);
      std::memcpy(dst + 1, p + 3, size_t(n) * 2);  // little-endian host
      dst[0] = Word(n);
      Normalize(dst);
      return 3 + 2 * n;
    }
    default:
      return 0;
  }
}

int ReadNumber(const uint8_t* p, Word* dst) {
  int n = ReadLiteral(p, dst);
  if (n == 0 || p[n] != tok::kFracMark) return n;
  calc::Frame f(1);
  int m = ReadLiteral(p + n + 1, f[1]);
  if (m == 0) return n;
  ApplyFraction(dst, f[1]);
  return n + 1 + m;
}

namespace {

// x := floor(D * 65536^point / 10^k) as a real (or 0), for the fraction item
// F = 10^k + D, when F shifted by `point` words would pass 540 words: long
// division by T = 10^k, as many fraction words at a time as fit beside T.
void LongFraction(const Word* fraction_item, Word* x) {
  int p = Num().point;
  calc::Frame f(3);
  Word *t = f[1], *r = f[2], *q = f[3];
  CopyValue(r, fraction_item);
  r[0] &= kLenMask;
  std::string one = IntegerDigits(r);
  one.replace(1, std::string::npos, one.size() - 1, '0');
  one[0] = '1';
  ParseDecimal(one, t);  // 10^k
  ki::Sub(r, t);
  if (ki::CmpMag(r, t) >= 0) {  // an item not led by 1: keep D below T
    ki::IntDiv(r, t, q);
    CopyValue(r, q);
  }
  int step = kMaxWords - Len(t);
  if (step < 1) Raise(Msg::TooLarge);
  std::memset(x + 1, 0, size_t(p) * 2);
  for (int top = p; top > 0;) {
    int c = top < step ? top : step;
    CopyValue(q, r);
    ki::Shift(q, 16 * c);
    ki::IntDiv(q, t, r);  // q < 65536^c because r < t
    std::memcpy(x + 1 + top - c, q + 1, size_t(Len(q)) * 2);
    top -= c;
  }
  int n = p;
  while (n > 0 && x[n] == 0) --n;
  x[0] = n ? Word(kKindReal | n) : 0;
}

}  // namespace

void ApplyFraction(Word* int_part, const Word* fraction_item) {
  int p = Num().point;
  calc::Frame f(1);
  Word* x = f[1];
  if ((fraction_item[0] & kLenMask) + p > kMaxWords) {
    LongFraction(fraction_item, x);
  } else {
    CopyValue(x, fraction_item);
    x[0] &= kLenMask;
    if (IsZero(x)) SetInt(x, 1);  // not written by the tokenizer; read as "no digits"
    // x := floor(F * 65536^point / 10^k) for F = 1 followed by k digits, by
    // dividing until exactly the leading 1 is left as the integer part. While
    // the integer part is 65536 or more, at least four divisions remain.
    IntToReal(x);
    x[0] &= Word(~kKindReal);
    while (Len(x) > p + 1) ki::DivWord(x, 10000);
    while (Len(x) == p + 1 && x[p + 1] != 1) ki::DivWord(x, 10);
    int n = Len(x) == p + 1 ? p : Len(x);  // shorter only for an item not led by 1
    while (n > 0 && x[n] == 0) --n;
    x[0] = n ? Word(kKindReal | n) : 0;
  }
  IntToReal(int_part);
  arith::detail::AddIR(int_part, x);
}

}  // namespace kx::convert
