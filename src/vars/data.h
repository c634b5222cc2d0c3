// `data`, `read`, `restore`, `input`, `strinput` and the `eval(` statement.
#pragma once

namespace kx::vars {
void RegisterData();  // the reset hook of the read position
// Statement handlers.
void Data();
void Restore();
void Read();
void Input();
void Strinput();
void EvalStatement();  // `eval(`
void EvalEnd();        // the end of text run by `eval(`
// Back to the defaults of `run`: the read position at the start of the text.
void ResetDataPointer();
// `new` and `run` of a program file: the input source back to the keyboard.
void CloseInputFile();
}  // namespace kx::vars
