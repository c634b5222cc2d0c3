/*
 * Does arithmetic on natural numbers held as vectors of 64-bit limbs, least significant first, and
 * fixed-point arithmetic scaled by 2^(16 p). Results are trimmed so that the top limb is nonzero
 * and zero is the empty vector; comparisons and length queries rely on this. The limb loops are in
 * the kern routines, and these functions size the results and supply the workspace. That workspace
 * is one block per thread, so a pointer into it lasts only until the next Scratch call.
 */
#include "builtins/nat.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "num/kernel.h"
#include "platform/assert.h"

namespace kx::nat {

// 16-bit words least significant first are the bytes of the limbs.
static_assert(std::endian::native == std::endian::little);

Limb* Scratch(int limbs) {
  thread_local std::vector<Limb> block;
  // Growing by a quarter more than asked (100 limbs give 125) keeps slowly rising requests from
  // reallocating each time. A resize may move the block, which ends the life of earlier pointers.
  if (block.size() < size_t(limbs)) block.resize(size_t(limbs) + size_t(limbs) / 4);
  return block.data();
}

Nat FromU64(uint64_t x) { return x ? Nat{x} : Nat{}; }

Nat FromWords(const uint16_t* w, int n) {
  // Rounds up to whole limbs, so 5 words take 2 limbs; the zero fill covers the words that are not
  // copied.
  Nat a(size_t((n + 3) / 4), 0);
  if (n > 0) std::memcpy(a.data(), w, size_t(n) * 2);  // limbs are little-endian words
  Trim(a);
  return a;
}

int WordLen(const Nat& a) {
  if (a.empty()) return 0;
  // The top limb must be nonzero, as the leading-zero count is undefined for 0. A top limb of
  // 0xFFFF has 48 leading zeros and gives 31 / 16 = 1 word; 0x10000 has 47 and gives 32 / 16 = 2.
  return 4 * (int(a.size()) - 1) + (79 - __builtin_clzll(a.back())) / 16;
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
  if (n > 0) std::memcpy(out, a.data(), size_t(n) * 2);
  return n;
}

int Cmp(const Nat& a, const Nat& b) {
  // Without zero limbs at the top, the longer number is the larger one.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return kern::CmpN(a.data(), b.data(), int(a.size()));
}

void AddTo(Nat& a, const Nat& b) {
  if (b.empty()) return;
  // The kernel call takes its length from a, so a is first widened with zeros to at least the size
  // of b.
  if (a.size() < b.size()) a.resize(b.size(), 0);
  if (kern::Add(a.data(), a.data(), int(a.size()), b.data(), int(b.size()))) a.push_back(1);
}

// Requires a >= b: the result is natural and no borrow out of the top limb is handled here.
void SubFrom(Nat& a, const Nat& b) {
  if (b.empty()) return;
  kern::Sub(a.data(), a.data(), int(a.size()), b.data(), int(b.size()));
  Trim(a);
}

Nat Sub(const Nat& a, const Nat& b) {
  Nat r = a;
  SubFrom(r, b);
  return r;
}

void AddSmall(Nat& a, uint64_t w) {
  if (Limb c = kern::Add1(a.data(), int(a.size()), w)) a.push_back(c);  // w itself when a = 0
}

void SubSmall(Nat& a, uint64_t w) {
  kern::Sub1(a.data(), int(a.size()), w);
  Trim(a);
}

void MulSmall(Nat& a, uint64_t m) {
  // Multiplying by 0 in place would leave a vector of zero limbs instead of the empty one that
  // stands for zero.
  if (m == 0 || a.empty()) {
    a.clear();
    return;
  }
  Limb c = kern::Mul1(a.data(), a.data(), int(a.size()), m);
  if (c) a.push_back(c);
}

Nat Mul(const Nat& a, const Nat& b) {
  if (a.empty() || b.empty()) return {};
  const Nat& x = a.size() >= b.size() ? a : b;  // the longer
  const Nat& y = a.size() >= b.size() ? b : a;
  const int nx = int(x.size()), ny = int(y.size());
  // A product of nx and ny limbs fills nx + ny limbs or one less, hence the Trim.
  Nat r(static_cast<size_t>(nx + ny));
  kern::Mul(r.data(), x.data(), nx, y.data(), ny, Scratch(kern::MulScratch(nx, ny)));
  Trim(r);
  return r;
}

Nat Sqr(const Nat& a) {
  if (a.empty()) return {};
  const int n = int(a.size());
  Nat r(static_cast<size_t>(2 * n));
  kern::Sqr(r.data(), a.data(), n, Scratch(kern::SqrScratch(n)));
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
  if (a.empty()) return 0;
  return uint32_t(kern::Mod1(a.data(), int(a.size()), d));
}

// b must be nonzero, and either result pointer may be null. When both are given, q must not point
// to a, since q is cleared before a is copied to r.
void DivMod(const Nat& a, const Nat& b, Nat* q, Nat* r) {
  // Past this test an >= bn holds, so the quotient size an - bn + 1 below is at least 1.
  if (Cmp(a, b) < 0) {
    if (q) q->clear();
    if (r) *r = a;
    return;
  }
  const int an = int(a.size()), bn = int(b.size());
  if (bn == 1) {
    // The quotient limbs need a place even when the caller wants only the remainder.
    Nat t(static_cast<size_t>(an));
    Limb rem = kern::DivRem1(t.data(), a.data(), an, b[0]);
    if (q) {
      Trim(t);
      *q = std::move(t);
    }
    if (r) *r = FromU64(rem);
    return;
  }
  Nat qq(q ? size_t(an - bn + 1) : 0), rr(static_cast<size_t>(bn));
  kern::DivRem(q ? qq.data() : nullptr, rr.data(), a.data(), an, b.data(), bn,
               Scratch(kern::DivRemScratch(an, bn)));
  if (q) {
    Trim(qq);
    *q = std::move(qq);
  }
  if (r) {
    Trim(rr);
    *r = std::move(rr);
  }
}

Nat Mod(const Nat& a, const Nat& b) {
  Nat r;
  DivMod(a, b, nullptr, &r);
  return r;
}

void ShiftLeft(Nat& a, int bits) {
  if (a.empty() || bits == 0) return;
  const size_t w = size_t(bits / 64), n = a.size();
  const int s = bits % 64;
  Limb out = s ? kern::LShift(a.data(), a.data(), int(n), s) : 0;
  if (out) a.push_back(out);
  if (w) a.insert(a.begin(), w, 0);
}

void ShiftRight(Nat& a, int bits) {
  const size_t w = size_t(bits / 64);
  const int s = bits % 64;
  // Below this test at least one limb remains after the whole-limb part of the shift is erased.
  if (w >= a.size()) {
    a.clear();
    return;
  }
  a.erase(a.begin(), a.begin() + long(w));
  if (s) kern::RShift(a.data(), a.data(), int(a.size()), s);
  Trim(a);
}

Nat SqrtRem(const Nat& x, Nat* rem) {
  if (x.empty()) {
    if (rem) rem->clear();
    return {};
  }
  const int xn = int(x.size()), n = (xn + 1) / 2;
  Nat s(static_cast<size_t>(n));
  // The remainder can reach twice the root (x = 15 gives root 3, remainder 6), so it may need one
  // limb more than the root. rem must not be x, which is still to be read.
  if (rem) rem->assign(size_t(n + 1), 0);
  kern::SqrtRem(s.data(), rem ? rem->data() : nullptr, x.data(), xn,
                Scratch(kern::SqrtRemScratch(xn)));
  Trim(s);
  if (rem) Trim(*rem);
  return s;
}

Nat ISqrt(const Nat& a) { return SqrtRem(a, nullptr); }

namespace {

// The result of x[0 .. n) >> bits as a Nat (the one allocation of a
// fixed-point result).
Nat Shifted(const Limb* x, int n, long bits) {
  const long w = bits / 64;
  const int s = int(bits % 64);
  if (w >= n) return {};
  Nat r(size_t(n - w));
  if (s)
    kern::RShift(r.data(), x + w, int(n - w), s);
  else
    std::memcpy(r.data(), x + w, sizeof(Limb) * size_t(n - w));
  Trim(r);
  return r;
}

// x y for nx, ny >= 1 in the shared scratch, beside the kernel's own;
// returns the product's nx + ny limbs, valid until the next Scratch call.
Limb* ScratchProduct(const Limb* x, int nx, const Limb* y, int ny) {
  if (nx < ny) {
    std::swap(x, y);
    std::swap(nx, ny);
  }
  // Product and kernel workspace come from a single request, because a second Scratch call could
  // move or reuse the block. For the same reason x and y must not lie in it.
  Limb* p = Scratch(nx + ny + kern::MulScratch(nx, ny));
  kern::Mul(p, x, nx, y, ny, p + nx + ny);
  return p;
}

// floor(x y / 2^bits) for nx, ny >= 1.
Nat ShiftedProduct(const Limb* x, int nx, const Limb* y, int ny, long bits) {
  return Shifted(ScratchProduct(x, nx, y, ny), nx + ny, bits);
}

}  // namespace

// Returns floor(a b / 2^(16 p)), leaving out low limbs of the longer factor when they cannot
// matter. With p = 64 and factors of 16 and 3 limbs, d = 15 - 3 = 12, so a 4 by 3 limb product
// replaces 16 by 3. The shortcut still gives the exact floor, since the doubtful case falls back
// to the full product.
Nat FMul(const Nat& a, const Nat& b, int p) {
  const Nat& s = a.size() <= b.size() ? a : b;
  const Nat& l = a.size() <= b.size() ? b : a;
  if (s.empty()) return {};
  const long bits = 16L * p, ls = long(s.size());
  const long d = (bits - 64) / 64 - ls;  // low limbs of l left out
  if (d <= 0) return ShiftedProduct(l.data(), int(l.size()), s.data(), int(ls), bits);
  // s * (l mod B^d) < B^(ls + d) <= 2^(bits - 64): the product is zero.
  if (size_t(d) >= l.size()) return {};
  // c = s * (l div B^d): exact / B^d = c + f with 0 <= f < B^ls.
  const int ns = int(ls), n = int(l.size()) - int(d) + ns;
  const Limb* c = ScratchProduct(l.data() + d, n - ns, s.data(), ns);
  const long shift = bits - 64 * d;  // >= 64 ls + 64
  // f can carry past bit `shift` only if bits [64 ls, shift) of c are all ones.
  bool ones = true;
  // Starts on a limb boundary; the last piece is partial when p is no multiple of 4. Limbs past
  // the product count as zero, and a full-width mask is chosen separately because shifting a limb
  // by 64 is undefined.
  for (long i = 64 * ls; i < shift && ones;) {
    const long li = i / 64;
    const long take = std::min<long>(64 - i % 64, shift - i);
    const Limb w = li < n ? c[li] >> (i % 64) : 0;
    const Limb mask = take == 64 ? ~Limb(0) : (Limb(1) << take) - 1;
    ones = (w & mask) == mask;
    i += take;
  }
  // A carry from the omitted part might reach the result, so the whole product is computed. At
  // least 64 bits must all be ones, which makes this rare for ordinary digits. It overwrites c,
  // which is no longer needed.
  if (ones) return ShiftedProduct(l.data(), int(l.size()), s.data(), ns, bits);
  return Shifted(c, n, shift);
}

Nat FSqr(const Nat& a, int p) {
  if (a.empty()) return {};
  const int n = int(a.size());
  Limb* c = Scratch(2 * n + kern::SqrScratch(n));
  kern::Sqr(c, a.data(), n, c + 2 * n);
  return Shifted(c, 2 * n, 16L * p);
}

Nat FDiv(const Nat& a, const Nat& b, int p) {
  KX_ASSERT(!b.empty());
  if (a.empty()) return {};
  // t = a 2^(16 p) in the shared scratch, then one division into the result.
  const long bits = 16L * p;
  const int w = int(bits / 64), s = int(bits % 64), an = int(a.size()), bn = int(b.size());
  // The extra limb takes the bits shifted out of the top of a. For p = 558 the shift is 8928 bits:
  // 139 whole limbs and 32 bits.
  const int tn = an + w + 1;
  // The block holds t, then bn limbs for the remainder, then the kernel's workspace.
  Limb* t = Scratch(tn + bn + kern::DivRemScratch(tn, bn));
  // The block still holds data from earlier calls, so the low limbs must be cleared.
  std::memset(t, 0, sizeof(Limb) * size_t(w));
  if (s)
    t[tn - 1] = kern::LShift(t + w, a.data(), an, s);
  else {
    std::memcpy(t + w, a.data(), sizeof(Limb) * size_t(an));
    t[tn - 1] = 0;
  }
  const int tl = kern::Norm(t, tn);
  // A dividend below b gives quotient 0; otherwise tl >= bn, which keeps the size of q positive.
  if (tl < bn || (tl == bn && kern::CmpN(t, b.data(), bn) < 0)) return {};
  if (bn == 1) {
    Nat q(static_cast<size_t>(tl));
    kern::DivRem1(q.data(), t, tl, b[0]);
    Trim(q);
    return q;
  }
  Nat q(size_t(tl - bn + 1));
  kern::DivRem(q.data(), t + tn, t, tl, b.data(), bn, t + tn + bn);
  Trim(q);
  return q;
}

}  // namespace kx::nat
