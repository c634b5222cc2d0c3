// Statements that store into variables: assignment, compound assignment,
// dim, erase, clr, inc, dec, neg, swap, reduce, mid( assignment and block.
#pragma once

namespace kx::vars {

void AssignStatement();  // entered behind a variable token 0x81..0x86
void DimStatement();
void EraseStatement();
void ClrStatement();
void IncStatement();
void DecStatement();
void NegStatement();
void SwapStatement();
void ReduceStatement();
void MidAssignStatement();  // 0x80 0xBB at the start of a statement
void BlockStatement();

// Statements whose operand is `ema(` (at PP) belong to the EMA arrays.
enum class EmaUse { kDim, kBlock, kClrBlock, kNegBlock, kSwapBlock, kSwap, kInc, kDec };
inline void (*ema_statement)(EmaUse use) = nullptr;

// `clr time` (clock reference point) belongs to the DOS services.
inline void (*clr_time)() = nullptr;

}  // namespace kx::vars
