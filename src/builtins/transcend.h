// The real and transcendental built-in functions on ValueImages.
#pragma once
#include "num/value.h"

namespace kx::builtins {

// Fills the power operator's exp/log hook.
void RegisterTranscendental();

// Function handlers.
void FnSqrt();
void FnExp();
void FnLog();
void FnSin();
void FnCos();
void FnTan();
void FnAtan();
void FnSinh();
void FnCosh();
void FnArg();
void FnBesselJ();
void FnBesselI();
void FnPi();       // #pi
void FnPiTimes();  // pi(
void FnE();
void FnEuler();
void FnEps();
void FnInt();
void FnFix();
void FnRound();
void FnRe();
void FnIm();
void FnConj();
void FnCeil();
void FnAsin();
void FnAcos();

// In-place operations on a slot at or above the CalcStack top (scratch values
// are pushed below the top and released again). Arguments of a wrong kind
// raise "パラメータが不適当です".
void Sqrt(Word* v);
void Exp(Word* v);
void Log(Word* v);
void Sin(Word* v);
void Cos(Word* v);
void Tan(Word* v);
void Atan(Word* v);
void Sinh(Word* v);
void Cosh(Word* v);
void Arg(Word* v);
// |z| of a complex value (the real part 0: |b| as it is; otherwise the
// truncated real root of the scaled squares).
void ComplexAbs(Word* out, const Word* z);
// x := exp(y * log(x)) (the hook of `^`); x and y may lie below the top.
void PowTranscendental(Word* x, const Word* y);

}  // namespace kx::builtins
