// The FileSelector: a grid of the files matching a pattern, one chosen with
// the cursor keys and Enter (in stream mode the keys come from standard input).
#pragma once
#include <string>
#include <string_view>

#include "files/program.h"

namespace kx::files {

// Lets the user choose a file matching "*.<ext>" in the current directory; true and the
// name in `chosen` when one was chosen, false when cancelled (ESC / end of input).
// `chosen` is the file's name with the extension as given ("PIC.KXP").
bool RunFileSelector(std::string_view ext, std::string& chosen);

// The selector of the program commands: `directory` and `pattern` are DOS
// names (Shift-JIS); the chosen base name comes back without '.'.
Selection SelectFile(SelectMode mode, const std::string& directory, const std::string& pattern);

}  // namespace kx::files
