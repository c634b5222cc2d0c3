/*
 * Expands the token table at compile time into constant tables that lead from a token code to its
 * statement or function handler. Build makes the complete set, and CoreStatements copies chosen
 * statement entries out of it into a second, smaller set. The two Wire functions hand one set or
 * the other to the dispatcher and the evaluator, statements and functions together, so the two
 * halves match.
 */
#include "shell/dispatch_tables.h"

#include <cstddef>

#include "base/token_codes.h"
#include "builtins/bits.h"
#include "builtins/memory.h"
#include "builtins/numtheory.h"
#include "builtins/poly.h"
#include "builtins/strings.h"
#include "builtins/sysvals.h"
#include "builtins/transcend.h"
#include "console/print.h"
#include "exec/loops.h"
#include "exec/progctl.h"
#include "exec/relayout.h"
#include "exec/routines.h"
#include "files/datafile.h"
#include "files/dos.h"
#include "files/freeze.h"
#include "files/program.h"
#include "graphics/graphics.h"
#include "graphics/picture.h"
#include "shell/machine.h"
#include "text/commands.h"
#include "text/xref.h"
#include "vars/assign.h"
#include "exec/data.h"
#include "vars/ema.h"
#include "vars/vars.h"

namespace kx::shell {
namespace {

struct Tables {
  exec::DispatchTables dispatch;
  eval::FunctionTables functions;
};

// One row of the token table: its statement handler by the first byte (tables
// I, A, B) or by the code behind the prefix (C, D), its function handler by
// that code. A row without a handler names nullptr, which picks the overload
// that leaves the entry (a function address is no constant to compare).
constexpr void PutStatement(Tables&, char, uint8_t, std::nullptr_t) {}
constexpr void PutStatement(Tables& t, char table, uint8_t code, exec::Statement stmt) {
  (table == 'C' ? t.dispatch.command_c : table == 'D' ? t.dispatch.command_d : t.dispatch.statement)[code] = stmt;
}
constexpr void PutFunction(Tables&, char, uint8_t, std::nullptr_t) {}
// Every letter but D selects the C table here, so a handler named on a row of table I, A or B
// would land in it under that row's first byte.
constexpr void PutFunction(Tables& t, char table, uint8_t code, eval::Builtin fn) {
  (table == 'D' ? t.functions.d : t.functions.c)[code] = fn;
}

constexpr Tables Build() {
  Tables t{};
  // The fill comes before the token rows: a code without a row, or whose row names nullptr, then
  // still has a callable handler. Function entries get no such filler and stay as Tables{} left
  // them.
  for (auto& s : t.dispatch.statement) s = exec::NotAStatement;
  for (auto& s : t.dispatch.command_c) s = exec::NotAStatement;
  for (auto& s : t.dispatch.command_d) s = exec::NotAStatement;
// #table[0] is the first character of the table's name as text, which is the letter the two Put
// functions compare.
#define KX_TOKEN(table, name, code, len, blanks, prec, stmt, fn, ...) \
  PutStatement(t, #table[0], code, stmt);                             \
  PutFunction(t, #table[0], code, fn);
#include "base/tokens.def"
#undef KX_TOKEN
  return t;
}

constexpr Tables kTables = Build();

constexpr exec::DispatchTables CoreStatements() {
  exec::DispatchTables t{};
  for (auto& s : t.statement) s = exec::NotAStatement;
  for (auto& s : t.command_c) s = exec::NotAStatement;
  for (auto& s : t.command_d) s = exec::NotAStatement;
  constexpr uint8_t kCore[] = {
      tok::kPrefixC, tok::kPrefixD, tok::kVarShort, tok::kArrayShort, tok::kVarLong, tok::kArrayLong,
      tok::kVarFull, tok::kArrayFull, tok::kEndif, tok::kStarStar, tok::kColon, tok::kNop, tok::kRem,
      tok::kEnd, tok::kPrint, tok::kLprint, tok::kLocate, tok::kLlocate, tok::kColor, tok::kWord,
      tok::kPoint, tok::kInc, tok::kDec, tok::kBlock, tok::kDim, tok::kSwap, tok::kReduce, tok::kClr,
      tok::kErase, tok::kNegate};
  // Copied from the finished table, so a handler changed in the token table changes in both sets.
  for (uint8_t c : kCore) t.statement[c] = kTables.dispatch.statement[c];
  // These are codes behind the prefix, not first bytes. No such list exists for command_d, so its
  // codes all stay NotAStatement.
  constexpr uint8_t kCoreC[] = {tok::kCMid, tok::kCCls, tok::kCWidth, tok::kCConsole};
  for (uint8_t c : kCoreC) t.command_c[c] = kTables.dispatch.command_c[c];
  return t;
}

constexpr exec::DispatchTables kCore = CoreStatements();
constexpr eval::FunctionTables kNoFunctions{};

}  // namespace

void WireDispatchTables() {
  exec::UseDispatchTables(kTables.dispatch);
  eval::UseFunctionTables(kTables.functions);
}

void WireCoreStatements() {
  exec::UseDispatchTables(kCore);
  eval::UseFunctionTables(kNoFunctions);
}

const exec::DispatchTables& StatementTables() { return kTables.dispatch; }
const eval::FunctionTables& FunctionTables() { return kTables.functions; }

}  // namespace kx::shell
