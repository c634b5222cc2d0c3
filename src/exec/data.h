// `data`, `read`, `restore`, `input`, `strinput` and the `eval(` statement.
#pragma once
#include <string>

namespace kx::vars {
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
// Memory images: the `input =` file's descriptor (-1 for the keyboard), and
// opening it again at the kept position (false, keyboard again, on failure).
int InputDescriptor();
bool ReopenInputFile(const std::string& path);
}  // namespace kx::vars
