#include "files/help.h"

#include "shell/errors.h"

namespace kx::files {

void ShowHelp(std::string_view) { Raise(Msg::CannotDo); }

}  // namespace kx::files
