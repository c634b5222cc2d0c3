// Reading the stored text at the ProgramPointer, for every statement handler
// and the evaluator.
#pragma once
#include <cstdint>

#include "base/errors.h"
#include "base/interp.h"
#include "base/token_codes.h"

namespace kx {

// ProgramPointer (data-segment offset of the next token byte).
inline uint16_t& PP() { return g.exec.pp; }
inline uint8_t PeekTok(int ahead = 0) { return *DS(uint16_t(PP() + ahead)); }
inline void Advance(int n = 1) { PP() = uint16_t(PP() + n); }
// Consumes `tok` if it is next.
inline bool Accept(uint8_t tok) {
  if (PeekTok() != tok) return false;
  Advance();
  return true;
}
// Consumes tok or raises Syntax.
inline void Expect(uint8_t tok) {
  if (!Accept(tok)) Raise(Msg::Syntax);
}
// The statement ends here; the second form also at the end of text run by `eval(`.
inline bool AtStatementEnd() { return tok::EndsStatement(PeekTok()); }
inline bool AtStatementOrEvalEnd() { return AtStatementEnd() || PeekTok() == tok::kEvalEnd; }

}  // namespace kx
