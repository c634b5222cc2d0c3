// The help connection: `help` [topic] and the editor's help key both end here.
#pragma once
#include <string_view>

namespace kx::files {

// Shows the reference topic `topic` (Shift-JIS; empty for the index).
// Raises CannotDo when no reference is available.
void ShowHelp(std::string_view topic);

}  // namespace kx::files
