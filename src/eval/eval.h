// The expression evaluator: reads tokenized text at the ProgramPointer and
// leaves exactly one new entry on the CalcStack.
#pragma once
#include <cstdint>

#include "num/value.h"
#include "text/reader.h"

namespace kx {
namespace eval {

void Expr();       // full expression: stops at a token that cannot continue it
void Bracketed();  // after an opening bracket: up to and including the `)`
// Bracketed, then the top as an unsigned 16-bit number; ok is false unless the
// value is 0 or an integer 0..65535. The entry stays on the CalcStack.
Word BracketedWord(bool& ok);
// Expr() then pops and returns the value as an integer in [lo, hi], else BadParameter.
int64_t ExprInt(int64_t lo, int64_t hi);
// Expr(), except that an integer result below 2^63 in magnitude comes back
// in x with nothing pushed (true); any other result is the new top entry
// (false). PP and the RemainderCell end as Expr() leaves them.
bool ExprValue(int64_t& x);
// Primary() one nesting level down, as an expression's general operand runs.
void NestedPrimary();
// Applies one binary operator token (0xBE..0xEF) to the two top entries: the
// 64-bit case first, then the general arithmetic (arith::Binary).
void ApplyOperator(uint8_t tok);
// Off: every operand is an image and every operation the general arithmetic
// (tests compare both ways).
inline bool fast_expressions = true;
// Off: statements run by their general code alone (tests compare both ways).
inline bool compiled_statements = true;
// The assignment whose target token is at `at` (PP just behind it), run from
// its compiled form: kRan, PP at its terminator; else nothing has changed and
// the general assignment must run: kGeneral when the form is known (none, or
// a value leaves the register range, or something would raise), kCompile
// when nothing is known of the text as it stands.
enum class Form : uint8_t { kRan, kGeneral, kCompile };
Form RunAssignment(uint16_t at);
// After the general assignment at `at` ran: keeps its compiled form when its
// subscripts and value are register forms.
void CompileAssignment(uint16_t at);
// True when one more nesting of the evaluator would raise CalcStackFull.
bool NestingFull();
// One operand with its literal suffixes (`.` fraction, `#i`), no operators.
void Primary();
// True and the value when v is an integer of at most four words.
bool IntValue(const Word* v, int64_t& out);

// Operands provided by other subsystems: the `fn` call (entered behind 0xB3; leaves
// one result), and the `modulus` setting that decides what `_` is.
inline void (*fn_call)() = nullptr;
inline Word (*current_modulus)() = nullptr;

// A built-in function: entered with PP just behind its token (behind the "("
// for names that end in it); leaves its result as one new CalcStack entry.
using Builtin = void (*)();
// The function tables of keyword tables C and D by code (null: no function,
// Syntax). Built from the token table by the shell and wired at start-up.
struct FunctionTables {
  Builtin c[256];
  Builtin d[256];
};
void UseFunctionTables(const FunctionTables& tables);

}  // namespace eval
}  // namespace kx
