// The operator hand-over for polynomial operands, the text form, and the
// entry points the number-theory handlers call for polynomial arguments.
#include "builtins/args.h"
#include "builtins/poly.h"
#include "num/arith.h"
#include "num/convert.h"

namespace kx::poly {
namespace {

using bi::Buf;

bool IsNumberKind(const Word* v) {
  Word k = KindOf(v);
  return k == kKindInt || k == kKindRational || k == kKindReal || k == kKindComplex;
}

uint32_t ExponentArg(const Word* n) {
  if (IsZero(n)) return 0;
  if (n[0] != 1) Raise(Msg::BadParameter);  // kind, sign or length
  return n[1];
}

void BinaryMod(uint8_t tok, Word* l, const Word* r, Word* out) {
  Word p = g.bi.modulus;
  Buf a, b;
  auto lift = [p](Word* dst, const Word* v) {
    if (KindOf(v) == kKindPolyMod) CopyValue(dst, v);
    else if (KindOf(v) == kKindPoly) Raise(Msg::BadParameter);
    else ScalarToMod(dst, v, p);
  };
  switch (tok) {
    case 0xDD: case 0xDE: case 0xE5:
      lift(a.data(), l);
      lift(b.data(), r);
      if (tok == 0xDD) ModAdd(out, a.data(), b.data(), p);
      else if (tok == 0xDE) ModSub(out, a.data(), b.data(), p);
      else ModMul(out, a.data(), b.data(), p);
      return;
    case 0xE6: case 0xE9: {
      if (KindOf(l) != kKindPolyMod) Raise(Msg::BadParameter);
      Word s;
      if (KindOf(r) == kKindPolyMod) {
        if (r[1] != p) Raise(Msg::ModulusMismatch);
        if (Len(r) != 2) Raise(Msg::BadParameter);
        s = r[2];
      } else {
        if (p == 0) Raise(Msg::ModulusMismatch);
        s = Residue(r, p);
      }
      if (s == 0) Raise(Msg::DivByZero);
      ModScale(out, l, InvMod(s, p), p);
      return;
    }
    case 0xE8: case 0xE7: {
      lift(a.data(), l);
      lift(b.data(), r);
      Word* rem = calc::RemainderCell();
      ModDivMod(tok == 0xE8 ? out : nullptr, rem, a.data(), b.data(), p);
      if (tok == 0xE7) CopyValue(out, rem);
      return;
    }
    case 0xEF:
      if (KindOf(l) != kKindPolyMod) Raise(Msg::BadParameter);
      ModPowInt(out, l, ExponentArg(r), p);
      return;
  }
  Raise(Msg::BadParameter);
}

void BinaryNum(uint8_t tok, Word* l, const Word* r, Word* out) {
  bool lp = KindOf(l) == kKindPoly, rp = KindOf(r) == kKindPoly;
  switch (tok) {
    case 0xDD: NumAdd(out, l, r); return;
    case 0xDE: NumSub(out, l, r); return;
    case 0xE5: NumMul(out, l, r); return;
    case 0xE6: case 0xE9:
      if (!lp || !IsNumberKind(r) || IsZero(r)) break;
      NumCoefOp(out, l, r, tok);
      return;
    case 0xE8: case 0xE7:
      if (!lp) break;
      if (rp) {
        Word* rem = calc::RemainderCell();
        NumDivMod(tok == 0xE8 ? out : nullptr, rem, l, r);
        if (tok == 0xE7) CopyValue(out, rem);
        return;
      }
      if (KindOf(r) != kKindInt) break;
      NumCoefOp(out, l, r, tok);
      return;
    case 0xEF:
      if (!lp) break;
      NumPowInt(out, l, ExponentArg(r));
      return;
  }
  if ((tok == 0xE6 || tok == 0xE9 || tok == 0xE8 || tok == 0xE7) && IsZero(r)) Raise(Msg::DivByZero);
  Raise(Msg::BadParameter);
}

// Sign of a coefficient for the text form (a complex counts as positive).
bool CoefNegative(const Word* c) {
  if (KindOf(c) == kKindRational) return IsNeg(c + 1);
  if (KindOf(c) == kKindComplex) return false;
  return IsNeg(c);
}

std::string CoefMagnitudeText(const Word* c) {
  Buf t;
  CopyValue(t.data(), c);
  if (KindOf(c) == kKindRational) t[1] &= Word(~kSignBit);
  else if (KindOf(c) != kKindComplex) t[0] &= Word(~kSignBit);
  std::string s = convert::FormatNumber(t.data());
  if (!s.empty() && s[0] == ' ') s.erase(0, 1);
  return s;
}

void Term(std::string& out, bool first, bool neg, const std::string& mag, bool is_int, int deg) {
  if (first) { if (neg) out += '-'; }
  else out += neg ? " - " : " + ";
  if (deg == 0) { out += mag; return; }
  if (!(is_int && mag == "1")) {
    if (is_int) out += mag;
    else { out += '('; out += mag; out += ')'; }
    out += '*';
  }
  out += 'X';
  if (deg >= 2) { out += '^'; out += std::to_string(deg); }
}

}  // namespace

bool IsPoly(const Word* v) { return KindOf(v) == kKindPoly || KindOf(v) == kKindPolyMod; }

void MakeX(Word* out) {
  Word p = g.bi.modulus;
  if (p == 0) {
    out[0] = kKindPoly | 4; out[1] = 2; out[2] = 0; out[3] = 1; out[4] = 1;
  } else {
    out[0] = kKindPolyMod | 3; out[1] = p; out[2] = 0; out[3] = 1;
  }
}

void Binary(uint8_t tok) {
  if (tok == 0xDC) {
    Word* t = calc::Top();
    if (KindOf(t) == kKindPolyMod) ModNeg(t, t, g.bi.modulus);
    else NumNeg(t, t);
    return;
  }
  Word* l = calc::At(1);
  const Word* r = calc::Top();
  Buf out;
  if (KindOf(l) == kKindPolyMod || KindOf(r) == kKindPolyMod) BinaryMod(tok, l, r, out.data());
  else BinaryNum(tok, l, r, out.data());
  calc::Pop();
  CopyValue(calc::Top(), out.data());
}

std::string Text(const Word* v) {
  std::string out = " ";
  if (KindOf(v) == kKindPolyMod) {
    bool first = true;
    for (int i = Len(v) - 2; i >= 0; --i) {
      Word r = v[2 + i];
      if (!r) continue;
      Term(out, first, false, std::to_string(r), true, i);
      first = false;
    }
  } else if (KindOf(v) == kKindPoly) {
    bool first = true;
    for (int i = v[1] - 1; i >= 0; --i) {
      const Word* c = Coef(v, i);
      if (IsZero(c)) continue;
      Term(out, first, CoefNegative(c), CoefMagnitudeText(c), KindOf(c) == kKindInt, i);
      first = false;
      if (out.size() > size_t(kMaxStringBytes)) break;
    }
  } else {
    Raise(Msg::BadParameter);
  }
  if (out.size() > size_t(kMaxStringBytes)) Raise(Msg::TooLarge);
  return out;
}

void Gcd(Word* out, const Word* a, const Word* b) {
  if (KindOf(a) == kKindPolyMod || KindOf(b) == kKindPolyMod) ModGcd(out, a, b, g.bi.modulus);
  else NumGcd(out, a, b);
}

void ModPow(Word* out, const Word* a, const Word* n, const Word* m) {
  if (KindOf(m) == kKindPolyMod) {
    if (!IsZero(a) && KindOf(a) != kKindPolyMod) Raise(Msg::BadParameter);
    ModPowMod(out, a, n, m, g.bi.modulus);
  } else {
    if (KindOf(a) == kKindPolyMod) Raise(Msg::BadParameter);
    NumPowMod(out, a, n, m);
  }
}

void Val2(Word* out, const Word* a, const Word* x) {
  if (KindOf(a) == kKindPolyMod) {
    Word p = g.bi.modulus;
    if (a[1] != p) Raise(Msg::BadParameter);
    if (!IsZero(x) && KindOf(x) != kKindInt) Raise(Msg::BadParameter);
    Word r = ModEval(a, Residue(x, p), p);
    out[0] = r ? 1 : 0;
    out[1] = r;
    return;
  }
  NumEval(out, a, x);
}

}  // namespace kx::poly
