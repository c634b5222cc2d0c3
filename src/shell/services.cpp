#include "shell/services.h"

#include "shell/errors.h"
#include "shell/interp.h"
#include "text/commands.h"
#include "text/linestore.h"
#include "text/tokenizer.h"
#include "text/tokens.h"
#include "console/output.h"
#include "exec/dispatch.h"
#include "vars/vars.h"

namespace kx::services {

TokenizedLine Tokenize(const std::string& line) {
  text::Tokenized t = text::Tokenize(line);
  return {t.direct, t.length};
}
void StoreTokenizedLine() { text::StoreTokenBuffer(); }
void OfferAutoNumber() { text::AutoPrompt(); }
uint16_t LineOfPosition(uint16_t pp) { return text::LineOfPosition(pp); }
uint16_t FreeTextBytes() { return text::FreeBytes(); }
void TraceOff() {}
void ClearStopPoint() {}
void CancelBreakRequest() { g.exec.break_request = false; }
void PostBreakRequest() {
  g.text.list_bound = 0;
  g.exec.break_request = true;
}
bool LoadConstants(const std::string&) { return true; }
void PrepareDirectLine() {
  vars::BindProgram();
  vars::BindDirectLine();
}
void FullReset() {
  exec::ResetRunState();
  output::CloseRedirections();
}
void RestrictOutputToScreen() { output::RestrictToScreen(); }

void InitSubsystems() {
  text_hooks.prompt_entry = [] { throw KxToLoop{true}; };
  text_hooks.silent_entry = [] { throw KxToLoop{false}; };
  text_hooks.reset_run_state = exec::ResetRunState;
  text_hooks.clear_error_handler = [] { g.shell.error_handler = 0; };
  text_hooks.close_files = output::CloseRedirections;
  text_hooks.clear_variables = vars::ClearAll;
  text_hooks.printer_on = [] { output::Mask() |= output::kPrinter; };
  text_hooks.printer_off = [] { output::Mask() &= uint8_t(~output::kPrinter); };
  text::RegisterCommands();
  // `system`: leave through the exit steps.
  exec::RegisterCommandC(0x8D, [] {
    output::CloseRedirections();
    throw KxExit{g.shell.error_printed ? 1 : 0};
  });
  vars::ClearAll();
}

}  // namespace kx::services
