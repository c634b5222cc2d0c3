// The polynomial builtins and the `modulus` statement.
#include <vector>

#include "builtins/poly_args.h"
#include "builtins/poly.h"
#include "exec/dispatch.h"
#include "num/arith.h"

namespace kx::builtins {
namespace {

using bi::Arg;
using bi::Args;
using bi::Buf;
using bi::Result;

// Implements the polynomial builtins as thin handlers around the kx::poly routines. Arguments are
// evaluated onto the CalcStack, the answer is built in a local buffer, and only then does it
// replace them, because the argument pointers refer to stack entries. The shared state is
// g.bi.modulus: it selects the representation for new polynomials and the direction of conversion,
// and modular operands are checked against it.
bool IsNumber(const Word* v) {
  Word k = KindOf(v);
  return k == kKindInt || k == kKindRational || k == kKindReal || k == kKindComplex;
}

}  // namespace

void ModulusStatement() {
  Accept(tok::kEqual);  // "="
  bi::Expr();
  const Word* v = calc::Top();
  Word p;
  if (IsZero(v)) p = 0;
  else if (v[0] == 1 && poly::IsPrimeWord(v[1])) p = v[1];
  else Raise(Msg::BadParameter);
  // v points into the popped entry, so p is taken first; a rejected value raises before the
  // current modulus changes.
  calc::Pop();
  g.bi.modulus = p;
}

void ModulusValue() {
  Word* t = calc::Push();
  t[0] = g.bi.modulus ? 1 : 0;
  t[1] = g.bi.modulus;
}

void PolyFn() {
  int n = bi::ArgList();
  if (n == 0) Raise(Msg::BadParameter);
  Word p = g.bi.modulus;
  Buf out;
  if (p) {
    std::vector<Word> r(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      const Word* a = Arg(i, n);
      if (!IsZero(a) && KindOf(a) != kKindInt) Raise(Msg::BadParameter);
      r[size_t(i)] = poly::Residue(a, p);
    }
    // One word goes to the modulus, and the limit applies before trimming, so trailing zero
    // arguments count too.
    if (n + 1 > kMaxWords) Raise(Msg::TooLarge);
    poly::StoreMod(out.data(), p, r.data(), n);
  } else {
    std::vector<const Word*> c(static_cast<size_t>(n));
    // Starts at 1 for the count word that precedes the coefficient images.
    int words = 1;
    for (int i = 0; i < n; ++i) {
      c[size_t(i)] = Arg(i, n);
      if (!IsNumber(c[size_t(i)])) Raise(Msg::BadParameter);
      words += ImageWords(c[size_t(i)]);
    }
    if (words > kMaxWords) Raise(Msg::TooLarge);
    poly::StoreNum(out.data(), c.data(), n);
  }
  Result(n, out.data());
}

void CoeffFn() {
  Args(2);
  const Word* a = Arg(0, 2);
  Word k = bi::WordArg(Arg(1, 2));
  Buf out;
  out[0] = 0;
  if (KindOf(a) == kKindPolyMod) {
    // Len counts the modulus word, so three residues give Len 4: k = 2 is read, while k = 3 leaves
    // the result 0.
    if (k + 2 <= Len(a)) { out[0] = a[2 + k] ? 1 : 0; out[1] = a[2 + k]; }
  } else if (KindOf(a) == kKindPoly) {
    if (const Word* c = poly::Coef(a, k)) CopyValue(out.data(), c);
  } else if (!IsZero(a)) {
    Raise(Msg::BadParameter);
  }
  Result(2, out.data());
}

void DegFn() {
  bi::One();
  const Word* a = calc::Top();
  if (KindOf(a) == kKindString || KindOf(a) == kKindPacked) Raise(Msg::BadParameter);
  bi::ResultInt(1, poly::Degree(a));
}

namespace {

void LeadConst(bool lead) {
  bi::One();
  const Word* a = calc::Top();
  Buf out;
  out[0] = 0;
  if (KindOf(a) == kKindPolyMod) {
    // The payload is a[1..Len] with the modulus in a[1], so the constant residue is a[2] and the
    // leading one is the last word.
    Word r = a[lead ? Len(a) : 2];
    out[0] = r ? 1 : 0;
    out[1] = r;
  } else if (KindOf(a) == kKindPoly) {
    CopyValue(out.data(), poly::Coef(a, lead ? a[1] - 1 : 0));
  } else if (!IsZero(a)) {
    Raise(Msg::BadParameter);
  }
  Result(1, out.data());
}
}  // namespace

void LcoeffFn() { LeadConst(true); }

void CcoeffFn() { LeadConst(false); }

void MonicFn() {
  bi::One();
  const Word* a = calc::Top();
  Buf out;
  if (KindOf(a) == kKindPolyMod) poly::ModMonic(out.data(), a, g.bi.modulus);
  else poly::NumMonic(out.data(), a);
  Result(1, out.data());
}

void DiffFn() {
  bi::One();
  const Word* a = calc::Top();
  Buf out;
  if (KindOf(a) == kKindPolyMod) poly::ModDiff(out.data(), a, g.bi.modulus);
  else poly::NumDiff(out.data(), a);
  Result(1, out.data());
}

void PolyconvFn() {
  bi::One();
  const Word* a = calc::Top();
  Buf out;
  Word p = g.bi.modulus;
  // Zero has the same image in both forms. Otherwise the modulus must suit the target: set for
  // number to modular, and back at 0 for modular to number.
  if (IsZero(a)) out[0] = 0;
  else if (KindOf(a) == kKindPoly && p != 0) poly::NumToMod(out.data(), a, p);
  else if (KindOf(a) == kKindPolyMod && p == 0) poly::ModToNum(out.data(), a);
  else Raise(Msg::BadParameter);
  Result(1, out.data());
}

void ModmulFn() {
  Args(3);
  Buf out;
  poly::NumModMul(out.data(), Arg(0, 3), Arg(1, 3), Arg(2, 3));
  Result(3, out.data());
}

void ModsqrtFn() {
  Args(2);
  Buf out;
  poly::ModSqrt(out.data(), Arg(0, 2), Arg(1, 2));
  Result(2, out.data());
}

void RegisterPoly() {
  arith::poly_binary = poly::Binary;
  // Negates in place, which ModNeg allows because it builds its result in a separate buffer.
  arith::poly_neg = [](Word* v) {
    bi::CheckImage(v);
    if (KindOf(v) == kKindPolyMod) poly::ModNeg(v, v, g.bi.modulus);
    else poly::NumNeg(v, v);
  };
  // Reads the modulus at call time, so later modulus statements take effect without registering
  // again.
  eval::current_modulus = [] { return g.bi.modulus; };
}

}  // namespace kx::builtins
