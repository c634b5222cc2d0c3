// `v = a + b` and `v = a - b` of simple long or full variables, with the
// sum written straight into the target's storage: no operand and no result
// moves through the CalcStack.
#pragma once

#include "num/value.h"

namespace kx::eval {

// At PP: `a + b` or `a - b` of two simple long or full variables, then the
// statement's end. When the result surely fits in cap words (the target's
// capacity) and dst lies apart from each operand or is that operand, writes
// it to dst, moves PP behind it and returns true. The checks, messages and
// error positions are the evaluator's. Otherwise returns false with nothing
// changed, and the evaluator does the statement.
bool SumInto(Word* dst, int cap);

}  // namespace kx::eval
