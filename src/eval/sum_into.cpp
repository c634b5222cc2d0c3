#include "eval/sum_into.h"

#include "base/token_codes.h"
#include "eval/eval.h"
#include "num/operands.h"
#include "vars/vars.h"

namespace kx::eval {

namespace {

bool IsLongVariable(uint8_t t) { return t == tok::kVarLong || t == tok::kVarFull; }
uint16_t Behind(uint16_t at) { return uint16_t(at + 2 + *DS(uint16_t(at + 1))); }

// The operand at `at`, checked as the evaluator's load checks it.
const Word* Operand(uint16_t at) {
  PP() = at;
  const Word* v = vars::Linear(vars::CheckedLinear(vars::ParaLinear(vars::SlotWord(vars::EntryAt(at)))));
  CheckImage(v);
  return v;
}

// dst, written up to `words` words, is v itself or lies apart from it.
bool ApartOrSame(const Word* dst, int words, const Word* v) {
  return dst == v || dst + words <= v || v + ImageWords(v) <= dst;
}

}  // namespace

bool SumInto(Word* dst, int cap) {
  const uint16_t at = PP();
  if (!fast_expressions || !IsLongVariable(*DS(at))) return false;
  const uint16_t op = Behind(at);
  const uint8_t t = *DS(op);
  if (t != tok::kPlus && t != tok::kMinus) return false;
  const uint16_t right = uint16_t(op + 1);
  if (!IsLongVariable(*DS(right))) return false;
  const uint16_t end = Behind(right);
  if (*DS(end) != tok::kEol && *DS(end) != tok::kColon) return false;
  // Where the evaluator would find no room for its two entries, it reports that.
  if (uint32_t(g.num.calc_top) < uint32_t(calc::StackFloor()) + 2 * memmap::kValueSlotBytes || NestingFull())
    return false;
  const Word* a = Operand(at);
  const Word* b = Operand(right);
  const int longer = Len(a) > Len(b) ? Len(a) : Len(b);
  if (longer + 1 > cap || !ApartOrSame(dst, longer + 2, a) || !ApartOrSame(dst, longer + 2, b) ||
      !operands::AddSub(dst, a, b, t == tok::kMinus)) {
    PP() = at;
    return false;
  }
  PP() = end;
  return true;
}

}  // namespace kx::eval
