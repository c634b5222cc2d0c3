// The statement dispatcher: fetch a token at the ProgramPointer and jump
// through StatementDispatch. Handlers are entered behind their token.
#pragma once
#include <cstdint>

namespace kx::exec {

using Statement = void (*)();
// One-byte statement tokens 0x80..0xCF (and 0xD1).
void RegisterStatement(uint8_t token, Statement fn);
// Commands of keyword table C (prefix 0x80) and D (prefix 0xB2) used as statements.
void RegisterCommandC(uint8_t code, Statement fn);
void RegisterCommandD(uint8_t code, Statement fn);

// Runs the fetch loop from `pp` until the end of the direct-mode line (returns)
// or until an error/break unwinds.
void ExecuteFrom(uint16_t pp);

}  // namespace kx::exec
