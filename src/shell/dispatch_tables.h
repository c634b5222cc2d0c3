// The dispatch tables of the statements and built-in functions, generated
// from the token table (base/tokens.def) here, where every handler is visible.
#pragma once

#include "eval/eval.h"
#include "exec/dispatch.h"

namespace kx::shell {

// Hands the tables to the dispatcher and the evaluator (start-up; tests that
// run statements without the whole start-up call it too).
void WireDispatchTables();

// The core statements alone (the dispatcher's own, assignment, the variable
// and print statements, cls, width, console) and no built-in functions: for
// harnesses that run arbitrary lines and must not reach files, the operating
// system or the window.
void WireCoreStatements();

const exec::DispatchTables& StatementTables();
const eval::FunctionTables& FunctionTables();

}  // namespace kx::shell
