// The program file commands of keyword table C: `save`, `asave`, `load`,
// `append`, and the loading half of `run` with a file name.
#pragma once
#include <string>
#include <string_view>

#include "files/program_format.h"
#include "platform/files.h"

namespace kx::files {

// Statement handlers, entered behind their token.
void CmdSave();    // save [name] [, "a"]
void CmdAsave();   // asave [name]
void CmdLoad();    // load [name]
void CmdAppend();  // append [name]

// Installs the FileSelector.
void RegisterProgramFiles();

// The load steps of `run` with a file name: normalise the name (default
// ".KX"), read the file and replace the program, raising the messages of a
// failed load. On return the new program is in place and canonical, files and
// redirections are closed, `point`/`word` are 4/540, the run state is reset,
// ErrorHandlerTarget is cleared and the variables are discarded; the caller
// starts it as `run` does. ESC in the FileSelector unwinds to the prompt.
void LoadProgramFile(const std::string& name_sjis);
// The same for a program named by a host path (the interpreter's command
// line): no normalising, no FileSelector; the FileNameBuffer keeps
// `base_name` (Shift-JIS) when it fits a name string.
void LoadHostProgramFile(const std::string& host_path, std::string_view base_name);
// The same with the name argument read at the ProgramPointer (behind `run`):
// nothing, a string expression, or 0.
void LoadProgramFileArgument();

// Resolves a program name for load/append/run into the FileNameBuffer and
// reads the file (at most kReadRequest bytes). `prefix` is the command echoed
// when the FileSelector supplied the name.
ReadStatus FetchProgramFile(const std::string& name_sjis, const char* prefix, std::string& bytes);

// The FileSelector (files/selector.h), installed by RegisterProgramFiles;
// without it a missing or unusable name is "no files", which the commands
// report as "ファイルがありません".
enum class SelectMode { kProgram, kPlain };
struct Selection {
  enum Outcome { kChosen, kCancelled, kNoFiles } outcome = kNoFiles;
  std::string base;  // the chosen base name, without '.'
};
inline Selection (*file_selector)(SelectMode mode, const std::string& directory,
                                  const std::string& pattern) = nullptr;

// The overwrite question of `save` ("書き換えますか?(Y/N)"); true for Y.
bool AskOverwrite();

// Clock used for the names `save` makes from the date and time.
inline platform::LocalTime (*save_clock)() = platform::Now;

}  // namespace kx::files
