// The FileSelector: a grid of the files matching a pattern, one chosen with
// the cursor keys and Enter (in stream mode the keys come from standard input).
#pragma once
#include <string>

#include "files/program.h"

namespace kx::files {

// The selector of the program commands: `directory` and `pattern` are DOS
// names (Shift-JIS); the chosen base name comes back without '.'.
Selection SelectFile(SelectMode mode, const std::string& directory, const std::string& pattern);

}  // namespace kx::files
