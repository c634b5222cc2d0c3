// Memory and port access: every address is a segment:offset of the emulated
// 1 MiB memory (g.mem), so no program ever reaches host memory.
#include "builtins/memory.h"

#include <string>

#include "base/token_codes.h"
#include "builtins/poly_args.h"
#include "builtins/strings.h"
#include "exec/dispatch.h"
#include "vars/vars.h"

namespace kx::builtins {
namespace {

using bi::Arg;
using bi::Args;
using bi::ResultInt;

uint32_t Count(const Word* v) { return bi::WordArg(v); }
std::string_view StrArg(const Word* v) {
  if (KindOf(v) != kKindString) Raise(Msg::BadParameter);
  return str::Bytes(v);
}
void ResultString(int k, std::string_view s) {
  bi::Buf out;
  str::MakeString(out.data(), s);
  bi::Result(k, out.data());
}

// The cast wraps the offset at 16 bits, so offset 0x10000 becomes 0 of the same segment and never
// spills into the next one.
uint32_t PeekAt(uint32_t off) { return Linear(g.bi.peek_seg, uint16_t(off)); }
// A word at offset 0xFFFF takes its high byte from offset 0 of the same
// segment, as the string forms do with every byte.
uint32_t PeekWord(uint32_t off) { return g.mem.Rd8(PeekAt(off)) | g.mem.Rd8(PeekAt(off + 1)) << 8; }
void PokeWord(uint32_t off, uint16_t w) {
  g.mem.Wr8(PeekAt(off), uint8_t(w));
  g.mem.Wr8(PeekAt(off + 1), uint8_t(w >> 8));
}

}  // namespace

void VarptrFn() {
  uint8_t t = PeekTok();
  // The token is checked before parsing because only a variable reference has an address; a
  // constant or an expression is refused.
  if (t < tok::kVarFirst || t > tok::kVarLast) Raise(Msg::BadParameter);
  vars::Ref r = vars::ParseRef();
  Expect(')');
  // Segment:offset relative to the VariableArea when it reaches, otherwise
  // the paragraph of the address itself.
  uint32_t base = uint32_t(memmap::kVariableSeg) << 4;
  uint32_t seg, off;
  // An address 0x1234 bytes above base gives kVariableSeg:0x1234. One out of reach, say linear
  // 0x2345F, is split into paragraph 0x2345 and offset 0xF.
  if (r.lin >= base && r.lin - base < 0x10000) { seg = memmap::kVariableSeg; off = r.lin - base; }
  else { seg = r.lin >> 4; off = r.lin & 15; }
  Word* out = calc::Push();
  uint32_t a = seg << 16 | off;
  // The length word counts only significant words, so 0 is stored with length 0 and the segment
  // word counts only when it is nonzero.
  out[0] = Word(a == 0 ? 0 : a < 0x10000 ? 1 : 2);
  out[1] = Word(a);
  out[2] = Word(a >> 16);
}

void PeekFn() {
  bi::One();
  ResultInt(1, g.mem.Rd8(PeekAt(Count(calc::Top()))));
}

void PeekwFn() {
  bi::One();
  ResultInt(1, PeekWord(Count(calc::Top())));
}

void PeeksFn() {
  Args(2);
  uint32_t a = Count(Arg(0, 2)), n = Count(Arg(1, 2));
  // The length is checked before the string is allocated and any byte is read.
  if (n > uint32_t(kMaxStringBytes)) Raise(Msg::BadParameter);
  std::string s(n, '\0');
  for (uint32_t i = 0; i < n; ++i) s[i] = char(g.mem.Rd8(Linear(g.bi.peek_seg, uint16_t(a + i))));
  ResultString(2, s);
}

namespace {

// Evaluates one expression and takes its value off the calculator stack again, so a statement can
// call this repeatedly and leave the stack balanced.
uint32_t ExprCount() {
  bi::Expr();
  uint32_t v = Count(calc::Top());
  calc::Pop();
  return v;
}

}  // namespace

void PokeStatement() {
  // Both expressions are evaluated and checked before the write, so an error in the second leaves
  // memory untouched.
  uint32_t a = ExprCount();
  Expect(tok::kComma);
  uint32_t b = ExprCount();
  if (b > 255) Raise(Msg::BadParameter);
  g.mem.Wr8(PeekAt(a), uint8_t(b));
}

void PokewStatement() {
  uint32_t a = ExprCount();
  Expect(tok::kComma);
  uint32_t w = ExprCount();
  PokeWord(a, uint16_t(w));
}

void PokesStatement() {
  uint32_t a = ExprCount();
  Expect(tok::kComma);
  bi::Expr();
  // The bytes are copied out before Pop, so the loop below does not depend on a stack slot that
  // has been given up.
  std::string s(StrArg(calc::Top()));
  calc::Pop();
  for (size_t i = 0; i < s.size(); ++i)
    g.mem.Wr8(Linear(g.bi.peek_seg, uint16_t(a + i)), uint8_t(s[i]));
}

void DefsegStatement() {
  Accept(tok::kEqual);
  g.bi.peek_seg = uint16_t(ExprCount());
}

// Latches hold the complement, so a zeroed table reads as 0xFF on every port. Writing 0x12 stores
// 0xED, which reads back as 0x12.
uint8_t ReadPort(uint16_t port) { return uint8_t(~g.bi.port_complement[port]); }
void WritePort(uint16_t port, uint8_t value) { g.bi.port_complement[port] = uint8_t(~value); }

void InpFn() {
  bi::One();
  ResultInt(1, ReadPort(uint16_t(Count(calc::Top()))));
}

void OutStatement() {
  uint32_t port = ExprCount();
  Expect(tok::kComma);
  bi::Expr();
  const Word* b = calc::Top();
  // Zero is tested first because it has no magnitude word to read. Unlike poke, a value above 255
  // is not refused: only the low byte is written, so 0x1FF sends 0xFF.
  if (!IsZero(b) && KindOf(b) != kKindInt) Raise(Msg::BadParameter);
  WritePort(uint16_t(port), uint8_t(IsZero(b) ? 0 : b[1]));
  calc::Pop();
}

}  // namespace kx::builtins
