#include "shell/services.h"

#include "base/errors.h"
#include "base/interp.h"
#include "files/help.h"
#include "screen/screen.h"
#include "shell/cmdloop.h"
#include "shell/dispatch_tables.h"
#include "text/commands.h"
#include "text/linestore.h"
#include "text/tokenizer.h"
#include "text/tokens.h"
#include "console/editor.h"
#include "screen/output.h"
#include "exec/dispatch.h"
#include "files/program.h"
#include "files/dos.h"
#include "text/xref.h"
#include "vars/ema.h"
#include "files/datafile.h"
#include "files/freeze.h"
#include "exec/flow.h"
#include "exec/data.h"
#include "vars/vars.h"
#include "builtins/bits.h"
#include "builtins/constants.h"
#include "builtins/numtheory.h"
#include "builtins/transcend.h"
#include "builtins/poly.h"
#include "builtins/strings.h"
#include "builtins/sysvals.h"
#include "graphics/graphics.h"

namespace kx::services {

TokenizedLine Tokenize(const std::string& line) {
  text::Tokenized t = text::Tokenize(line);
  return {t.direct, t.length};
}
void StoreTokenizedLine() { text::StoreTokenBuffer(); }
void OfferAutoNumber() { text::AutoPrompt(); }
uint16_t LineOfPosition(uint16_t pp) { return text::LineOfPosition(pp); }
uint16_t FreeTextBytes() { return text::FreeBytes(); }
void TraceOff() { exec::TraceOff(); }
void ClearStopPoint() { exec::ClearStopPoint(); }
void CancelBreakRequest() { host.exec.break_request = false; }
void PostBreakRequest() {
  host.text.list_bound = 0;
  host.exec.break_request = true;
}
bool LoadConstants(const std::vector<std::string>& paths) {
  for (const std::string& p : paths)
    if (constants::LoadFile(p)) return true;
  return false;
}
void PrepareDirectLine() {
  if (!g.text.labels_valid) exec::BuildLabelTable();
  vars::BindProgram();
  vars::BindDirectLine();
}
void FullReset() {
  exec::ResetRunState();
  output::CloseRedirections();
  if (vars::close_all_files) vars::close_all_files();
}
void RestrictOutputToScreen() { output::RestrictToScreen(); }

void InitSubsystems() {
  text_hooks.prompt_entry = [] { throw KxToLoop{true}; };
  text_hooks.silent_entry = [] { throw KxToLoop{false}; };
  text_hooks.reset_run_state = exec::ResetRunState;
  text_hooks.clear_error_handler = [] { g.shell.error_handler = 0; };
  text_hooks.close_files = [] {
    output::CloseRedirections();
    vars::CloseInputFile();
    if (vars::close_all_files) vars::close_all_files();
  };
  text_hooks.clear_variables = vars::ClearAll;
  // Variables are cleared right after, so the storage follows the new sizes.
  text_hooks.default_precision = [] {
    g.num.word = 540;
    g.num.point = 4;
  };
  text_hooks.printer_on = [] { output::Mask() |= output::kPrinter; };
  text_hooks.printer_off = [] { output::Mask() &= uint8_t(~output::kPrinter); };
  text_hooks.trace_off = exec::TraceOff;
  text_hooks.list_delay = editor::ListingPace;
  text_hooks.list_key_check = editor::CheckKeysListing;
  shell::WireDispatchTables();
  files::RegisterProgramFiles();
  files::RegisterDataFiles();
  files::RegisterDosServices();
  vars::RegisterEma();
  builtins::RegisterNumberTheory();
  builtins::RegisterTranscendental();
  builtins::RegisterPoly();
  builtins::poly_gcd = poly::GcdArgs;
  builtins::poly_lcm = poly::LcmArgs;
  builtins::poly_modpow = poly::ModPowArgs;
  builtins::RegisterStrings();
  exec::RegisterFlow();
  gfx::RegisterGraphics();
  exec::run_file = files::LoadProgramFileArgument;
  exec::light_error = shell::LightError;
  exec::error_path = shell::ErrorPath;
  screen::control_code = editor::ControlCode;
  editor::show_help = files::ShowHelp;
  vars::ClearAll();
}

}  // namespace kx::services
