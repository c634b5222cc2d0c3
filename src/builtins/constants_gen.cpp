// The contents of KXCONST7.DAT from their definitions. Every constant is
// computed with kGuard extra words and truncated to 550 fraction words, so
// each block holds floor(c * 65536^550).
#include <cstring>
#include <vector>

#include "builtins/constants.h"
#include "builtins/nat.h"

namespace kx::constants {

namespace {

using nat::Nat;
constexpr int kGuard = 8;
constexpr int kP = kFracWords + kGuard;  // working fraction words

// sum_k s^k / ((2k+1) n^(2k+1)) with s = -1 (arctan) or +1 (artanh), n >= 2.
Nat ArcSeries(uint32_t n, bool alternate) {
  Nat power = nat::One(kP);
  nat::DivSmall(power, n);
  Nat sum = power, neg;
  uint64_t n2 = uint64_t(n) * n;
  for (uint32_t k = 1;; ++k) {
    if (n2 < (1ull << 32)) nat::DivSmall(power, uint32_t(n2));
    else { nat::DivSmall(power, n); nat::DivSmall(power, n); }
    if (nat::IsZero(power)) break;
    Nat t = power;
    nat::DivSmall(t, 2 * k + 1);
    if (alternate && (k & 1)) nat::AddTo(neg, t); else nat::AddTo(sum, t);
  }
  return nat::Sub(sum, neg);
}

Nat Pi() {
  Nat a = ArcSeries(5, true), b = ArcSeries(239, true);
  nat::MulSmall(a, 16);
  nat::MulSmall(b, 4);
  return nat::Sub(a, b);
}

Nat E() {
  Nat term = nat::One(kP), sum = term;
  for (uint32_t k = 1; !nat::IsZero(term); ++k) {
    nat::DivSmall(term, k);
    nat::AddTo(sum, term);
  }
  return sum;
}

Nat Ln2() {
  Nat a = ArcSeries(3, false);
  nat::ShiftLeft(a, 1);
  return a;
}

Nat Ln10() {  // 3 ln 2 + ln(5/4), ln(5/4) = 2 artanh(1/9)
  Nat a = Ln2(), b = ArcSeries(9, false);
  nat::MulSmall(a, 3);
  nat::ShiftLeft(b, 1);
  nat::AddTo(a, b);
  return a;
}

// Brent and McMillan with n = 2^11: with B_k = (n^k / k!)^2 and
// A_k = B_k H_k, gamma = sum A_k / sum B_k - ln n + O(e^(-4n)).
Nat Euler() {
  constexpr int kLogN = 11;
  constexpr int kBits = 2 * kLogN;  // n^2 = 2^22
  Nat b = nat::One(kP), a, u, v = b;
  for (uint32_t k = 1;; ++k) {
    nat::ShiftLeft(b, kBits);
    nat::DivSmall(b, k);
    nat::DivSmall(b, k);
    nat::ShiftLeft(a, kBits);
    nat::DivSmall(a, k);
    nat::AddTo(a, b);
    nat::DivSmall(a, k);
    if (nat::IsZero(a) && nat::IsZero(b)) break;
    nat::AddTo(u, a);
    nat::AddTo(v, b);
  }
  Nat q = nat::FDiv(u, v, kP);
  Nat l = Ln2();
  nat::MulSmall(l, kLogN);
  return nat::Sub(q, l);
}

void PutBlock(uint8_t* out, int block, Nat x) {
  nat::ShiftRight(x, 16 * kGuard);
  uint8_t* p = out + block * kBlockBytes;
  for (int i = 0; i < kBlockWords; ++i) {
    uint16_t w = nat::WordAt(x, i);
    p[2 * i] = uint8_t(w);
    p[2 * i + 1] = uint8_t(w >> 8);
  }
}

void PutWord(uint8_t* out, uint32_t off, uint16_t w) {
  out[off] = uint8_t(w);
  out[off + 1] = uint8_t(w >> 8);
}

}  // namespace

void Generate(uint8_t* out) {
  std::memset(out, 0, memmap::kConstantsSize);
  PutBlock(out, kPi, Pi());
  PutBlock(out, kE, E());
  PutBlock(out, kLn10, Ln10());
  PutBlock(out, kLn2, Ln2());
  PutBlock(out, kAtanHalf, ArcSeries(2, true));
  PutBlock(out, kAtanQuarter, ArcSeries(4, true));
  PutBlock(out, kEuler, Euler());

  std::vector<bool> composite(131072, false);
  for (uint32_t i = 2; i * i < 131072; ++i)
    if (!composite[i])
      for (uint32_t j = i * i; j < 131072; j += i) composite[j] = true;
  uint32_t off = kTableA;
  PutWord(out, off, 1);  // entry 0, never returned as a prime
  for (uint32_t p = 2; p < 65536; ++p)
    if (!composite[p]) PutWord(out, off += 2, uint16_t(p));
  off = kTableB;
  for (uint32_t p = 65537; p < 131072; p += 2)
    if (!composite[p]) {
      uint32_t d = p - 65536;  // odd: rotating right by one sets bit 15
      PutWord(out, off, uint16_t(d >> 1 | 0x8000));
      off += 2;
    }
  // Both table ends are 0 words (offsets 20,800 and 32,220).
}

}  // namespace kx::constants
