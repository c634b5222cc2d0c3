// The string, packed-value and value-inspection builtins, the conversions
// between text and values, and the memory and port access of programs (all
// on the emulated memory: a program never reaches host memory).
#include <cstring>
#include <string>

#include "builtins/poly_args.h"
#include "builtins/poly.h"
#include "builtins/memory.h"
#include "builtins/strings.h"
#include "console/print.h"
#include "exec/dispatch.h"
#include "num/arith.h"
#include "num/convert.h"
#include "text/cache.h"
#include "text/lister.h"
#include "text/tokenizer.h"
#include "text/tokens.h"
#include "vars/vars.h"

namespace kx::builtins {
namespace {

using bi::Arg;
using bi::Args;
using bi::Buf;
using bi::Result;
using bi::ResultInt;

std::string_view StrArg(const Word* v) {
  if (KindOf(v) != kKindString) Raise(Msg::BadParameter);
  return str::Bytes(v);
}
// A count or position: an integer 0..65535.
uint32_t Count(const Word* v) { return bi::WordArg(v); }

void ResultString(int k, std::string_view s) {
  Buf out;
  str::MakeString(out.data(), s);
  Result(k, out.data());
}

// ---- left( right( mid( --------------------------------------------------------

void Slice(int k, uint32_t start, uint32_t n, bool all) {
  // start is 0-based; n elements or bytes from there (all: to the end).
  const Word* v = Arg(0, k);
  if (KindOf(v) == kKindString) {
    std::string_view s = str::Bytes(v);
    if (start >= s.size()) { ResultString(k, ""); return; }
    std::string_view r = s.substr(start, all ? std::string_view::npos : n);
    ResultString(k, std::string(r));
  } else if (KindOf(v) == kKindPacked) {
    auto e = str::Elements(v);
    if (start > e.size()) Raise(Msg::BadParameter);
    size_t end = all ? e.size() : std::min<size_t>(e.size(), size_t(start) + n);
    std::vector<const Word*> r(e.begin() + start, e.begin() + std::max<size_t>(start, end));
    Buf out;
    str::MakePacked(out.data(), r);
    Result(k, out.data());
  } else {
    Raise(Msg::BadParameter);
  }
}

size_t Extent(const Word* v) {
  if (KindOf(v) == kKindString) return size_t(StringBytes(v));
  if (KindOf(v) == kKindPacked) return str::Elements(v).size();
  Raise(Msg::BadParameter);
}

// `left(`/`right(` arguments: the value and an optional count (default 1);
// returns the number of arguments on the CalcStack.
int ValueAndCount(uint32_t& n) {
  bi::Expr();
  n = 1;
  if (!Accept(tok::kComma)) {
    Expect(')');
    return 1;
  }
  bi::One();
  n = Count(calc::Top());
  return 2;
}

}  // namespace

void LeftFn() {
  uint32_t n;
  int k = ValueAndCount(n);
  Extent(Arg(0, k));
  Slice(k, 0, n, false);
}

void RightFn() {
  uint32_t n;
  int k = ValueAndCount(n);
  size_t len = Extent(Arg(0, k));
  uint32_t start = n >= len ? 0 : uint32_t(len - n);
  Slice(k, start, n, false);
}

void MidFn() {
  bi::Expr();
  Expect(tok::kComma);
  bi::Expr();
  int k = 2;
  uint32_t n = 1;
  bool all = false;
  if (Accept(tok::kComma)) {
    if (PeekTok() == tok::kTimes && PeekTok(1) == ')') {
      Advance(2);
      all = true;
    } else {
      bi::One();
      k = 3;
      n = Count(calc::Top());
    }
  } else {
    Expect(')');
  }
  uint32_t pos = Count(Arg(1, k));
  if (pos == 0) Raise(Msg::BadParameter);
  Extent(Arg(0, k));
  Slice(k, pos - 1, n, all);
}

namespace {

// ---- instr( instr2( member( pack( -------------------------------------------

void InstrCommon(bool set) {
  int n = bi::ArgList();
  if (n != 2 && n != 3) Raise(Msg::Syntax);
  uint32_t k = 1;
  if (n == 3) {
    const Word* a = Arg(0, 3);
    if (KindOf(a) != kKindInt || IsNeg(a)) Raise(Msg::BadParameter);
    k = Count(a);
  }
  std::string_view s = StrArg(Arg(n - 2, n)), t = StrArg(Arg(n - 1, n));
  if (t.empty()) Raise(Msg::BadParameter);
  ResultInt(n, set ? str::Instr2(s, t, int(k)) : str::Instr(s, t, int(k)));
}
}  // namespace

void InstrFn() { InstrCommon(false); }

void Instr2Fn() { InstrCommon(true); }

void MemberFn() {
  Args(2);
  const Word* v = Arg(0, 2);
  uint32_t n = Count(Arg(1, 2));
  if (KindOf(v) == kKindPacked && !IsZero(v)) {
    auto e = str::Elements(v);
    if (n < 1 || n > e.size()) Raise(Msg::BadParameter);
    Buf out;
    CopyValue(out.data(), e[n - 1]);
    Result(2, out.data());
  } else if (KindOf(v) == kKindString) {
    ResultString(2, std::string(str::Member(str::Bytes(v), int(n))));
  } else {
    Raise(Msg::BadParameter);
  }
}

void PackFn() {
  int n = bi::ArgList();
  std::vector<const Word*> e;
  for (int i = 0; i < n; ++i) e.push_back(Arg(i, n));
  Buf out;
  str::MakePacked(out.data(), e);
  Result(n, out.data());
}

namespace {

// ---- str( val( encode( decode( ----------------------------------------------

std::string TextOf(const Word* v) {
  switch (KindOf(v)) {
    case kKindString: return std::string(str::Bytes(v));
    case kKindPoly:
    case kKindPolyMod: return poly::Text(v) + " ";
    case kKindPacked: {
      std::string s = "(";
      bool first = true;
      for (const Word* e : str::Elements(v)) {
        if (!first) s += ',';
        first = false;
        s += TextOf(e);
        if (s.size() > size_t(kMaxStringBytes)) Raise(Msg::TooLarge);
      }
      return s + ")";
    }
    default: return convert::FormatNumber(v);
  }
}

}  // namespace

void StrFn() {
  bi::One();
  ResultString(1, TextOf(calc::Top()));
}

namespace {

// Tokens of plain text as an encoded string: 0, the items, 0x0D.
std::string Encode(std::string_view s) {
  Word* slot = calc::Push();
  uint16_t at = DSOff(slot);
  uint16_t n;
  try {
    n = text::TokenizeBody(s, uint16_t(at + 1), memmap::kValueSlotBytes - 4);
  } catch (const KxError& e) {
    // Tokens that do not fit a string are a result too long, not a line.
    if (e.msg == Msg::LineTooLong) Raise(Msg::TooLarge);
    throw;
  }
  std::string r(1, '\0');
  r.append(reinterpret_cast<const char*>(DS(uint16_t(at + 1))), n);
  // Bind a copy so that new variables are created now; the string itself keeps
  // the names (the canonical form), which stay valid across binding changes.
  DSWr16(uint16_t(at + 1 + n), 0);
  if (!vars::BindRange(uint16_t(at + 1))) Raise(Msg::VariableAreaFull);
  calc::Pop();
  if (r.size() > size_t(kMaxStringBytes)) Raise(Msg::TooLarge);
  return r;
}

}  // namespace

void EncodeFn() {
  bi::One();
  std::string_view s = StrArg(calc::Top());
  if (s.empty()) { ResultString(1, std::string(1, '\0')); return; }
  if (s[0] == '\0') return;  // already encoded
  ResultString(1, Encode(s));
}

namespace {

// Evaluates the tokens of an encoded string as one expression.
void EvalEncoded(std::string_view e) {
  Word* slot = calc::Push();
  uint16_t at = DSOff(slot);
  size_t n = e.size() - 1;
  std::memcpy(DS(at), e.data() + 1, n);
  if (n == 0 || e.back() != char(tok::kEol)) DS(at)[n++] = tok::kEol;
  DSWr16(uint16_t(at + n), 0);
  // Bring the copy to canonical form before the binder and the evaluator
  // walk it: every SkipLink zero (a `rem` link would send the walk anywhere in
  // the segment), every item inside the string (the tokenizer never writes a
  // number item over 540 words), and the first line end at an item boundary
  // followed by the zero word that ends a text. A hand-made or damaged string
  // that breaks this is refused.
  const uint16_t end = uint16_t(at + n - 1);
  uint16_t p = at;
  while (*DS(p) != tok::kEol) {
    const uint8_t c = *DS(p);
    if (c == tok::kNumLong && (DSRd16(uint16_t(p + 1)) & kLenMask) > kMaxWords) Raise(Msg::Syntax);
    if (c == tok::kPrefixC &&
        (*DS(uint16_t(p + 1)) == tok::kCAndBrace || *DS(uint16_t(p + 1)) == tok::kCOrBrace)) {
      DSWr16(uint16_t(p + 2), 0);
    } else if (c == tok::kElseif) {
      DSWr16(uint16_t(p + 1), 0);
      DSWr16(uint16_t(p + 4), 0);
    } else if (c == tok::kElseifCond || (c > tok::kVarLast && c < tok::kNumZero &&
                                         c != tok::kPrefixD && text::HasSkipLink(c))) {
      DSWr16(uint16_t(p + 1), 0);
    }
    uint16_t q = text::StepItemInLine(p);
    if (q <= p || q > end) Raise(Msg::Syntax);
    p = q;
  }
  DSWr16(uint16_t(p + 1), 0);
  if (!vars::BindRange(at)) Raise(Msg::VariableAreaFull);
  uint16_t saved = PP();
  PP() = at;
  try {
    bi::Expr();
  } catch (...) {
    PP() = saved;
    throw;
  }
  PP() = saved;
}

void ValOne() {
  const Word* v = calc::Top();
  if (IsZero(v)) return;  // a variable never assigned
  std::string_view s = StrArg(v);
  std::string enc = s.empty() || s[0] != '\0' ? Encode(s) : std::string(s);
  if (enc.size() <= 2) {
    Word z = 0;
    Result(1, &z);
    return;
  }
  EvalEncoded(enc);
  if (Len(calc::Top()) > kMaxWords) Raise(Msg::TooLarge);
  Buf out;
  CopyValue(out.data(), calc::Top());
  calc::Pop();  // result
  calc::Pop();  // token slot
  Result(1, out.data());
}

void ValFnImpl() {
  bi::Expr();
  if (Accept(tok::kComma)) {
    bi::One();
    Buf out;
    poly::Val2(out.data(), Arg(0, 2), Arg(1, 2));
    Result(2, out.data());
    return;
  }
  Expect(')');
  ValOne();
}

// One unit for listing: a number with its fraction, or `0x` with its number.
uint16_t UnitEnd(uint16_t p, uint16_t end) {
  uint8_t c = *DS(p);
  uint16_t q = text::StepItemInLine(p);
  if (c == tok::kHex && q < end && *DS(q) == tok::kNumLong) return text::StepItemInLine(q);
  if ((c == tok::kNumZero || c == tok::kNumShort || c == tok::kNumLong) && q + 1 < end &&
      *DS(q) == tok::kFracMark) {
    uint8_t f = *DS(uint16_t(q + 1));
    if (f == tok::kNumZero || f == tok::kNumShort || f == tok::kNumLong)
      return text::StepItemInLine(uint16_t(q + 1));
  }
  return q;
}

std::string Decode(std::string_view e) {
  // The tokens go to one slot, each unit is listed from a one-unit line in a
  // second slot; the names are in canonical form, so list them unbound.
  Word* src = calc::Push();
  Word* line = calc::Push();
  uint16_t at = DSOff(src), ln = DSOff(line);
  size_t n = e.size() - 1;
  std::memcpy(DS(at), e.data() + 1, n);
  std::memset(DS(uint16_t(at + n)), tok::kEol, memmap::kValueSlotBytes - n);
  uint16_t end = uint16_t(at + n);
  const text::NamesAsWritten names;
  std::string out;
  for (uint16_t p = at; p < end && *DS(p) != tok::kEol;) {
    uint16_t q = UnitEnd(p, end);
    if (q <= p || q > end) break;  // damaged: an item runs past the string
    size_t len = q - p;
    if (len + 7 > memmap::kValueSlotBytes) break;
    DSWr16(ln, 0);
    DSWr16(uint16_t(ln + 2), 0);
    *DS(uint16_t(ln + 4)) = 0;
    std::memmove(DS(uint16_t(ln + 5)), DS(p), len);
    *DS(uint16_t(ln + 5 + len)) = tok::kEol;
    DSWr16(uint16_t(ln + 6 + len), 0);
    std::string t = text::ListLine(ln);
    size_t i = 5;
    while (i < t.size() && t[i] == ' ') ++i;
    while (t.size() > i && t.back() == ' ') t.pop_back();
    out += t.substr(std::min(i, t.size()));
    out += ' ';
    if (out.size() > size_t(kMaxStringBytes) + 1) Raise(Msg::TooLarge);
    p = q;
  }
  if (!out.empty()) out.pop_back();
  calc::Pop();
  calc::Pop();
  return out;
}

}  // namespace

void DecodeFn() {
  bi::One();
  std::string_view s = StrArg(calc::Top());
  if (s.empty() || s[0] != '\0') Raise(Msg::BadParameter);
  ResultString(1, Decode(std::string(s)));
}

// ---- chr( asc( hex( spc( and the letter functions ---------------------------

void ChrFn() {
  bi::One();
  // Zero or a one-word integer (the usual character code) is turned into its
  // string in its own slot: the image str::Chr would give.
  Word* top = calc::Top();
  if (top[0] == 0 || (top[0] & ~kSignBit) == 1) {
    Word w = top[0] ? top[1] : 0;
    top[0] = Word(kKindString | 1 | (w >> 8 ? 0 : kSignBit));
    top[1] = w;
    return;
  }
  Buf out;
  str::Chr(out.data(), calc::Top());
  Result(1, out.data());
}

void AscFn() {
  bi::One();
  Buf out;
  str::Asc(out.data(), calc::Top());
  Result(1, out.data());
}

void HexFn() {
  bi::One();
  ResultString(1, str::Hex(calc::Top()));
}

void SpcFn() {
  bi::One();
  uint32_t n = Count(calc::Top());
  if (n > uint32_t(kMaxStringBytes)) Raise(Msg::BadParameter);
  ResultString(1, std::string(n, ' '));
}

namespace {
template <std::string (*F)(std::string_view)>
void TextFn() {
  bi::One();
  ResultString(1, F(StrArg(calc::Top())));
}

// ---- type( attrib( num( den( cvr( ------------------------------------------

}  // namespace

void TypeFn() {
  bi::One();
  ResultInt(1, str::TypeCode(calc::Top()));
}

void AttribFn() {
  bi::One();
  Word h[2] = {Word(calc::Top()[0] ? 1 : 0), calc::Top()[0]};
  ResultString(1, str::Hex(h));
}

namespace {
void NumDen(bool num) {
  bi::One();
  const Word* v = calc::Top();
  Buf out;
  if (KindOf(v) == kKindInt) {
    if (num) CopyValue(out.data(), v);
    else { out[0] = 1; out[1] = 1; }
  } else if (KindOf(v) == kKindRational) {
    const Word* n = v + 1;
    CopyValue(out.data(), num ? n : n + ImageWords(n));
  } else {
    Raise(Msg::BadParameter);
  }
  Result(1, out.data());
}
}  // namespace

void NumFn() { NumDen(true); }

void DenFn() { NumDen(false); }

void CvrFn() {
  bi::One();
  Word* v = calc::Top();
  Word k = KindOf(v);
  if (k == kKindInt || k == kKindReal) return;
  if (k != kKindRational) Raise(Msg::BadParameter);
  Buf n, d;
  CopyValue(n.data(), v + 1);
  CopyValue(d.data(), v + 1 + ImageWords(v + 1));
  CopyValue(v, n.data());
  CopyValue(calc::Push(), d.data());
  arith::Div();
}

void Unused() { Raise(Msg::BadParameter); }  // find2( and keyscan compute nothing

// ---- member(K, k) = x and coeff(P, k) = c -----------------------------------

vars::Ref TargetRef() {
  uint8_t t = PeekTok();
  if (t < tok::kVarLong || t > tok::kArrayFull) Raise(Msg::BadParameter);  // long or full only
  vars::Ref r = vars::ParseRef();
  CheckImage(vars::Image(r));  // walked in place below
  Expect(tok::kComma);
  return r;
}

namespace {

uint32_t IndexThenValue() {
  bi::One();
  uint32_t k = Count(calc::Top());
  calc::Pop();
  Expect(tok::kEqual);
  bi::Expr();
  return k;
}

}  // namespace

void MemberAssign() {
  vars::Ref r = TargetRef();
  uint32_t k = IndexThenValue();
  str::SetMember(vars::Image(r), k, calc::Top(), vars::Capacity(r));
  calc::Pop();
}

void CoeffAssign() {
  vars::Ref r = TargetRef();
  uint32_t k = IndexThenValue();
  poly::SetCoeff(vars::Image(r), k, calc::Top(), vars::Capacity(r), g.bi.modulus);
  calc::Pop();
}

void ValFn() { ValFnImpl(); }

void ResetOnClear() {
  g.bi.modulus = 0;
  g.bi.peek_seg = 0xFF00;
}

void RegisterStrings() { vars::clear_settings = ResetOnClear; }

void UpperFn() { TextFn<str::Upper>(); }
void LowerFn() { TextFn<str::Lower>(); }
void ZenkakuFn() { TextFn<str::Zenkaku>(); }
void HankakuFn() { TextFn<str::Hankaku>(); }
void CutspcFn() { TextFn<str::CutSpc>(); }
void CutlspcFn() { TextFn<str::CutLSpc>(); }

}  // namespace kx::builtins
