// Polynomials with number coefficients. Coefficients may mix kinds, so every
// coefficient operation goes through the ordinary operators of arith on the
// CalcStack (two pushed slots, one result); the coefficient lists are built
// aside and packed into an image at the end.
#include <vector>

#include "builtins/poly.h"
#include "num/arith.h"

namespace kx::poly {
namespace {

using Img = std::vector<Word>;
using Coefs = std::vector<Img>;

// An Img owns exactly the ImageWords of one value, so it stays valid after the slot or image it
// came from is overwritten.
Img Copy(const Word* v) { return Img(v, v + ImageWords(v)); }
Img Zero() { return Img{0}; }
// The header holds the length and the words follow low first: 70000 (0x11170) becomes {2, 0x1170,
// 1}. Zero is the lone header 0 with no data words.
Img IntImg(uint32_t x) {
  if (!x) return Zero();
  if (x < 0x10000) return Img{1, Word(x)};
  return Img{2, Word(x), Word(x >> 16)};
}

bool IsNumber(const Word* v) {
  Word k = KindOf(v);
  return k == kKindInt || k == kKindRational || k == kKindReal || k == kKindComplex;
}

// out := a op b on the CalcStack.
Img Op(const Img& a, const Img& b, void (*op)()) {
  // a goes in first and so lies below b as the left operand, which matters for Sub and the
  // divisions.
  CopyValue(calc::Push(), a.data());
  CopyValue(calc::Push(), b.data());
  op();
  // The result has to be copied out before Pop gives up its slot.
  Img r = Copy(calc::Top());
  calc::Pop();
  return r;
}
Img Negated(const Img& a) {
  Word* t = calc::Push();
  CopyValue(t, a.data());
  arith::Neg(t);
  Img r = Copy(t);
  calc::Pop();
  return r;
}

// Coefficient list of a polynomial, or of a scalar as degree 0 (0: empty).
Coefs Unpack(const Word* a) {
  Coefs c;
  if (IsZero(a)) return c;
  if (KindOf(a) != kKindPoly) {
    if (!IsNumber(a)) Raise(Msg::BadParameter);
    c.push_back(Copy(a));
    return c;
  }
  // Skips the header and the coefficient count. The coefficients follow from the constant term up,
  // each a whole image of its own length: 3 + 5x is {kind|5, 2, 1, 3, 1, 5}.
  const Word* p = a + 2;
  for (int i = 0; i < a[1]; ++i) {
    c.push_back(Copy(p));
    p += ImageWords(p);
  }
  return c;
}

// Trims zero leading coefficients, so a stored polynomial ends in a nonzero one and a list of
// zeros becomes plain 0. The size check comes before the polynomial is written. As callers copy
// their operands into lists first, out may be an operand's own slot, as in Binary's NumNeg(t, t).
void Pack(Word* out, Coefs c) {
  while (!c.empty() && c.back()[0] == 0) c.pop_back();
  if (c.empty()) { out[0] = 0; return; }
  // w starts at 1 for the count word; the header itself is not counted.
  size_t w = 1;
  for (auto& x : c) w += x.size();
  if (w > size_t(kMaxWords)) Raise(Msg::TooLarge);
  out[0] = Word(kKindPoly | w);
  out[1] = Word(c.size());
  Word* p = out + 2;
  for (auto& x : c) {
    std::copy(x.begin(), x.end(), p);
    p += x.size();
  }
}

void RequirePoly(const Word* a) {
  if (!IsZero(a) && KindOf(a) != kKindPoly) Raise(Msg::BadParameter);
}

Coefs MulCoefs(const Coefs& a, const Coefs& b) {
  // Without this the size computed below would be wrong, and for two empty factors it would wrap
  // around.
  if (a.empty() || b.empty()) return {};
  Coefs r(a.size() + b.size() - 1, Zero());
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i][0] == 0) continue;
    for (size_t j = 0; j < b.size(); ++j) {
      if (b[j][0] == 0) continue;
      r[i + j] = Op(r[i + j], Op(a[i], b[j], arith::Mul), arith::Add);
    }
  }
  return r;
}

// Long division; the top coefficient of the running remainder is dropped
// after each step, so with rounding (reals) the degree still falls.
void DivCoefs(const Coefs& a, const Coefs& b, Coefs* q, Coefs* r) {
  // The last entry of b must be its nonzero leading coefficient, as Pack leaves it. Dividing x^2 +
  // 1 by x + 1: k = 1 gives 1 and turns the rest into 1 - x, k = 0 gives -1 and leaves 2, so the
  // quotient is x - 1 and the remainder 2.
  if (b.empty()) Raise(Msg::DivByZero);
  Coefs rem = a;
  int m = int(a.size()) - 1, n = int(b.size()) - 1;
  Coefs quo;
  if (m >= n) {
    quo.assign(size_t(m - n + 1), Zero());
    for (int k = m - n; k >= 0; --k) {
      // The reference stays good through the inner loop, which replaces only entries k to n + k -
      // 1, all below this one.
      Img& top = rem[size_t(n + k)];
      if (top[0] != 0) {
        Img c = Op(top, b[size_t(n)], arith::RatDiv);
        for (int j = 0; j < n; ++j)
          if (b[size_t(j)][0] != 0)
            rem[size_t(j + k)] = Op(rem[size_t(j + k)], Op(c, b[size_t(j)], arith::Mul), arith::Sub);
        quo[size_t(k)] = c;
      }
      rem[size_t(n + k)] = Zero();
    }
    // What is left may still end in zeros; a caller that needs its degree must trim it first.
    rem.resize(size_t(n));
  }
  if (q) *q = quo;
  if (r) *r = rem;
}

// The quotient of a long division must fit one image also where only the
// remainder is kept (`@`, the Euclidean loop of gcd): it is formed all the same.
// With a null `out` this only checks that the coefficients fit one image.
void PackQuotient(Word* out, const Coefs& q) {
  Img scratch;
  if (!out) {
    scratch.resize(kSlotWords);
    out = scratch.data();
  }
  Pack(out, q);
}

bool IsX(const Word* a) {
  return KindOf(a) == kKindPoly && a[1] == 2 && a[2] == 0 && a[3] == 1 && a[4] == 1;
}

}  // namespace

const Word* Coef(const Word* a, int i) {
  if (IsZero(a) || KindOf(a) != kKindPoly || i >= a[1]) return nullptr;
  const Word* p = a + 2;
  while (i-- > 0) p += ImageWords(p);
  return p;
}

int Degree(const Word* a) {
  if (IsZero(a)) return -1;
  if (KindOf(a) == kKindPoly) return a[1] - 1;
  // The length of a residue polynomial counts the modulus word and one word per coefficient, so
  // Len 4 means degree 2.
  if (KindOf(a) == kKindPolyMod) return Len(a) - 2;
  return 0;
}

void StoreNum(Word* out, const Word* const* coefs, int n) {
  Coefs c;
  for (int i = 0; i < n; ++i) c.push_back(Copy(coefs[i]));
  Pack(out, c);
}

void ScalarToNum(Word* out, const Word* v) { Pack(out, Unpack(v)); }

void NumNeg(Word* out, const Word* a) {
  Coefs c = Unpack(a);
  for (auto& x : c) x = Negated(x);
  Pack(out, c);
}

void NumAdd(Word* out, const Word* a, const Word* b) {
  Coefs x = Unpack(a), y = Unpack(b);
  // Only x has to grow: its entries above the top of y are already part of the result.
  if (x.size() < y.size()) x.resize(y.size(), Zero());
  for (size_t i = 0; i < y.size(); ++i) x[i] = Op(x[i], y[i], arith::Add);
  Pack(out, x);
}

void NumSub(Word* out, const Word* a, const Word* b) {
  Coefs x = Unpack(a), y = Unpack(b);
  if (x.size() < y.size()) x.resize(y.size(), Zero());
  for (size_t i = 0; i < y.size(); ++i) x[i] = Op(x[i], y[i], arith::Sub);
  Pack(out, x);
}

void NumMul(Word* out, const Word* a, const Word* b) { Pack(out, MulCoefs(Unpack(a), Unpack(b))); }

void NumCoefOp(Word* out, const Word* a, const Word* s, uint8_t tok) {
  using Fn = void (*)();
  Fn op = tok == tok::kDivide ? Fn(arith::Div) : tok == tok::kRatDiv ? Fn(arith::RatDiv)
        : tok == tok::kIntDiv ? Fn(arith::IntDiv) : Fn(arith::Mod);
  Coefs c = Unpack(a);
  Img sv = Copy(s);
  // This can clear the leading coefficient, which Pack then drops: 3x + 2 mod 3 becomes the
  // constant polynomial 2.
  for (auto& x : c) x = Op(x, sv, op);
  Pack(out, c);
}

void NumDivMod(Word* q, Word* r, const Word* a, const Word* b) {
  Coefs qc, rc;
  DivCoefs(Unpack(a), Unpack(b), &qc, &rc);
  PackQuotient(q, qc);
  if (r) Pack(r, rc);
}

void NumPowInt(Word* out, const Word* a, uint32_t n) {
  // Tested before the zero base, so 0 to the power 0 is 1 here.
  if (n == 0) { Pack(out, Coefs{IntImg(1)}); return; }
  Coefs c = Unpack(a);
  if (c.empty()) { out[0] = 0; return; }
  if (c.size() == 1) { Pack(out, Coefs{Op(c[0], IntImg(n), arith::Pow)}); return; }
  if (IsX(a)) {
    // x^n packs into n + 3 words (the count, n zeros and two for the 1), so the limit can be
    // tested before the list is built.
    if (n > 537) Raise(Msg::TooLarge);
    Coefs x(n + 1, Zero());
    x[n] = IntImg(1);
    Pack(out, x);
    return;
  }
  // Widened to 64 bits so that the product cannot wrap. With Len 5, n = 107 gives 535 and passes,
  // n = 108 gives 540 and is refused.
  if (uint64_t(Len(a)) * n > 538) Raise(Msg::TooLarge);
  // acc starts as the power for the top bit of n; each lower bit squares it and a set bit
  // multiplies by c once more. For n = 5 (binary 101) it runs through a^2, a^4 and a^5.
  Coefs acc = c;
  int top = 31;
  while (!(n >> top & 1)) --top;
  for (int bit = top - 1; bit >= 0; --bit) {
    acc = MulCoefs(acc, acc);
    if (n >> bit & 1) acc = MulCoefs(acc, c);
    Pack(out, acc);  // checks the size of every intermediate
  }
  Pack(out, acc);
}

void NumPowMod(Word* out, const Word* a, const Word* n, const Word* m) {
  RequirePoly(a);
  if (IsZero(m) || KindOf(m) != kKindPoly) Raise(Msg::BadParameter);
  if (!IsZero(n) && (KindOf(n) != kKindInt || IsNeg(n))) Raise(Msg::BadParameter);
  Coefs mc = Unpack(m), base;
  DivCoefs(Unpack(a), mc, nullptr, &base);
  while (!base.empty() && base.back()[0] == 0) base.pop_back();
  // Comes before the test of n, so a multiple of m gives 0 even for the exponent 0. A constant m
  // leaves no remainder at all and ends here too.
  if (base.empty()) { out[0] = 0; return; }
  if (IsZero(n)) { Pack(out, Coefs{IntImg(1)}); return; }
  Coefs acc = base;
  int words = Len(n), topbit = 15;
  while (!(n[words] >> topbit & 1)) --topbit;
  // Exponent words are taken from the highest down; the top word starts below its leading bit,
  // which acc = base already covers. For n = 6 (binary 110) acc holds the powers 2, 3 and 6 in
  // turn.
  for (int w = words; w >= 1; --w)
    for (int bit = (w == words ? topbit - 1 : 15); bit >= 0; --bit) {
      // The square and the product are values before they are reduced, as in
      // the residue form: each must fit one image.
      Coefs t = MulCoefs(acc, acc);
      PackQuotient(nullptr, t);
      DivCoefs(t, mc, nullptr, &acc);
      if (n[w] >> bit & 1) {
        t = MulCoefs(acc, base);
        PackQuotient(nullptr, t);
        DivCoefs(t, mc, nullptr, &acc);
      }
    }
  Pack(out, acc);
}

void NumGcd(Word* out, const Word* a, const Word* b) {
  RequirePoly(a);
  RequirePoly(b);
  if (IsZero(a)) { CopyValue(out, b); return; }
  if (IsZero(b)) { CopyValue(out, a); return; }
  // A nonzero constant divides every polynomial, so the answer is 1 without running the loop.
  if (a[1] == 1 || b[1] == 1) { Pack(out, Coefs{IntImg(1)}); return; }
  Coefs x = Unpack(a), y = Unpack(b);
  for (;;) {
    Coefs q, r;
    // When x is shorter than y the quotient is empty and r is x, so the first pass merely swaps
    // them. Every later pass shortens y, which ends the loop.
    DivCoefs(x, y, &q, &r);
    PackQuotient(nullptr, q);
    while (!r.empty() && r.back()[0] == 0) r.pop_back();
    PackQuotient(nullptr, r);  // each remainder is a value too, as `@` would return it
    if (r.empty() || r.size() >= y.size()) break;
    x = std::move(y);
    y = std::move(r);
  }
  // The last nonzero remainder is returned as it stands, not made monic: 4x^2 - 4 and 2x - 2 give
  // 2x - 2.
  Pack(out, y);
}

void NumMonic(Word* out, const Word* a) {
  if (IsZero(a)) { out[0] = 0; return; }
  if (KindOf(a) != kKindPoly) {
    if (!IsNumber(a)) Raise(Msg::BadParameter);
    out[0] = 1;
    out[1] = 1;
    return;
  }
  Coefs c = Unpack(a);
  if (c.size() == 1) { Pack(out, Coefs{IntImg(1)}); return; }
  // Must be a copy, since the last pass of the loop overwrites c.back() itself.
  Img lead = c.back();
  for (auto& x : c) x = Op(x, lead, arith::RatDiv);
  Pack(out, c);
}

void NumDiff(Word* out, const Word* a) {
  if (IsZero(a) || KindOf(a) != kKindPoly) {
    if (!IsZero(a) && !IsNumber(a)) Raise(Msg::BadParameter);
    out[0] = 0;
    return;
  }
  Coefs c = Unpack(a), d;
  // Entry i moves down to i - 1: 5 + 3x + 2x^2 gives 3 + 4x, and a constant gives an empty list,
  // that is 0.
  for (size_t i = 1; i < c.size(); ++i) d.push_back(Op(c[i], IntImg(uint32_t(i)), arith::Mul));
  Pack(out, d);
}

void NumModMul(Word* out, const Word* a, const Word* b, const Word* m) {
  RequirePoly(a);
  RequirePoly(b);
  if (KindOf(m) != kKindInt) Raise(Msg::BadParameter);
  Coefs x = Unpack(a), y = Unpack(b);
  if (x.empty() || y.empty()) { out[0] = 0; return; }
  Img mi = Copy(m);
  Coefs r(x.size() + y.size() - 1, Zero());
  for (size_t i = 0; i < x.size(); ++i)
    for (size_t j = 0; j < y.size(); ++j) {
      // Reducing after each product and each sum keeps the coefficients from growing with the
      // number of terms.
      Img t = Op(Op(x[i], y[j], arith::Mul), mi, arith::Mod);
      r[i + j] = Op(Op(r[i + j], t, arith::Add), mi, arith::Mod);
    }
  Pack(out, r);
}

void NumEval(Word* out, const Word* a, const Word* x) {
  if (IsZero(a) || KindOf(a) != kKindPoly) Raise(Msg::BadParameter);
  Word xk = KindOf(x);
  if (!IsZero(x) && !IsNumber(x) && xk != kKindPoly && xk != kKindPolyMod) Raise(Msg::BadParameter);
  Coefs c = Unpack(a);
  if (c.size() == 1) { CopyValue(out, c[0].data()); return; }
  // Horner with the ordinary operators: a polynomial x composes.
  Img acc = c.back(), xv = Copy(x);
  // For 2x^2 + 3x + 1 at 4, acc goes from 2 to 2*4 + 3 = 11 and then to 11*4 + 1 = 45.
  for (int i = int(c.size()) - 2; i >= 0; --i) acc = Op(Op(acc, xv, arith::Mul), c[size_t(i)], arith::Add);
  CopyValue(out, acc.data());
}

}  // namespace kx::poly
