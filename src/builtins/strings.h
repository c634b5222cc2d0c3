// String (kind 2) and packed-value (kind 1) routines on ValueImages. Strings
// are Shift-JIS bytes; positions and counts are bytes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "num/value.h"

namespace kx::str {

std::string_view Bytes(const Word* v);  // the bytes of a string image
// out := the string image of b; over 1,080 bytes raises TooLarge.
void MakeString(Word* out, std::string_view b);
// Element images of a packed value, in order.
std::vector<const Word*> Elements(const Word* p);
// out := the packed value of the given images; over 540 words raises TooLarge.
void MakePacked(Word* out, const std::vector<const Word*>& e);

// 1-based position of t in s at or after k (0 and 1: from the start), 0 if none.
int Instr(std::string_view s, std::string_view t, int k);
int Instr2(std::string_view s, std::string_view t, int k);
// Item n (1-based) of a list written in a string; empty if there is none.
std::string_view Member(std::string_view s, int n);
// member(K, k) = x on the image in a variable's storage (capacity in words).
void SetMember(Word* img, uint32_t k, const Word* x, int capacity);

void Chr(Word* out, const Word* n);
void Asc(Word* out, const Word* s);
std::string Hex(const Word* v);
std::string Upper(std::string_view s);
std::string Lower(std::string_view s);
std::string CutSpc(std::string_view s);
std::string CutLSpc(std::string_view s);
std::string Zenkaku(std::string_view s);
std::string Hankaku(std::string_view s);
int TypeCode(const Word* v);

}  // namespace kx::str

namespace kx::builtins {
// Start-up: ResetOnClear becomes vars::clear_settings.
void RegisterStrings();
// Discarding all variables (run, new, load, ...) resets `modulus` and the
// peek segment.
void ResetOnClear();

// String and packed-value functions.
void AscFn();
void RightFn();
void MidFn();
void LeftFn();
void PackFn();
void ChrFn();
void SpcFn();
void CvrFn();
void EncodeFn();
void DecodeFn();
void StrFn();
void ValFn();
void MemberFn();
void InstrFn();
void Instr2Fn();
void NumFn();
void DenFn();
void HexFn();
void UpperFn();
void LowerFn();
void TypeFn();
void AttribFn();
void ZenkakuFn();
void HankakuFn();
void CutspcFn();
void CutlspcFn();
// find(, find2( and keyscan compute nothing: "パラメータが不適当です".
void Unused();
// The `member(` and `coeff(` assignments.
void MemberAssign();
void CoeffAssign();
}  // namespace kx::builtins
