/*
 * Joins the shell to the other subsystems in two directions. Small forwarding functions give the
 * command loop, the error path and the SIGINT handler a narrow way down into the text, exec, vars,
 * output and constants code. InitSubsystems works the other way: it fills hook slots in the lower
 * layers, so that they can call upwards without knowing who answers. It has to run before the
 * command loop starts, since editing commands leave through slots that throw KxToLoop. HookSlots
 * reports by name which slots are filled.
 */
#include "shell/services.h"

#include "base/errors.h"
#include "base/interp.h"
#include "builtins/bits.h"
#include "builtins/constants.h"
#include "builtins/numtheory.h"
#include "builtins/poly.h"
#include "builtins/strings.h"
#include "builtins/sysvals.h"
#include "builtins/transcend.h"
#include "console/editor.h"
#include "console/print.h"
#include "eval/eval.h"
#include "exec/data.h"
#include "exec/dispatch.h"
#include "exec/flow.h"
#include "files/datafile.h"
#include "files/dos.h"
#include "files/freeze.h"
#include "files/help.h"
#include "files/program.h"
#include "graphics/graphics.h"
#include "num/arith.h"
#include "screen/output.h"
#include "screen/screen.h"
#include "shell/cmdloop.h"
#include "shell/dispatch_tables.h"
#include "text/commands.h"
#include "text/linestore.h"
#include "text/tokenizer.h"
#include "text/tokens.h"
#include "text/xref.h"
#include "vars/assign.h"
#include "vars/ema.h"
#include "vars/vars.h"

namespace kx::services {

// Only the two facts about the line are returned; the tokens themselves stay in the shared
// TokenBuffer. StoreTokenizedLine takes them from there, so it must follow before another Tokenize
// replaces them.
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
void CancelBreakRequest() { exec::CancelBreakRequest(); }
// OnInterrupt calls this inside the SIGINT handler, at whatever point the process was stopped.
// Anything added here or in the two callees must be async-signal-safe: no allocation, no locks, no
// stdio and no exceptions.
void PostBreakRequest() {
  text::StopListing();
  exec::PostBreakRequest();
}
// The order of `paths` is the order of preference: the first file that loads ends the search, and
// later ones are not opened. An empty list gives false. Main calls this before InitSubsystems, so
// no hook can be relied on here.
bool LoadConstants(const std::vector<std::string>& paths) {
  for (const std::string& p : paths)
    if (constants::LoadFile(p)) return true;
  return false;
}
void PrepareDirectLine() {
  // The label table is rebuilt only after something has marked it invalid, whereas both bindings
  // are requested for each direct line. The program is bound before the line that may refer to it.
  if (!g.text.labels_valid) exec::BuildLabelTable();
  vars::BindProgram();
  vars::BindDirectLine();
}
void FullReset() {
  exec::ResetRunState();
  output::CloseRedirections();
  // The slot is null until InitSubsystems has registered the file code, hence the test.
  if (vars::close_all_files) vars::close_all_files();
}
void RestrictOutputToScreen() { output::RestrictToScreen(); }

// Every hook slot of the lower layers is set here or by the one start-up
// function of its subsystem called here; HookSlots lists them all.
void InitSubsystems() {
  // text: the editing commands' ways out to the rest of the system.
  text_hooks.prompt_entry = [] { throw KxToLoop{true}; };
  // Like prompt_entry, this leaves by exception and does not return to the command that called it.
  // A command must therefore finish its state changes before it calls either one; KxToLoop's flag
  // is the only difference between the two.
  text_hooks.silent_entry = [] { throw KxToLoop{false}; };
  text_hooks.reset_run_state = exec::ResetRunState;
  text_hooks.clear_error_handler = exec::ClearErrorHandler;
  // Unlike FullReset, this also closes the input file. vars::close_all_files is looked up when the
  // hook runs, so it does not matter that the slot is filled further down.
  text_hooks.close_files = [] {
    output::CloseRedirections();
    vars::CloseInputFile();
    if (vars::close_all_files) vars::close_all_files();
  };
  text_hooks.clear_variables = vars::ClearAll;
  // Variables are cleared right after, so the storage follows the new sizes.
  text_hooks.default_precision = num::DefaultPrecision;
  text_hooks.printer_on = [] { output::AddDestinations(output::kPrinter); };
  text_hooks.printer_off = [] { output::DropDestinations(output::kPrinter); };
  text_hooks.trace_off = exec::TraceOff;
  text_hooks.list_delay = editor::ListingPace;
  text_hooks.list_key_check = editor::CheckKeysListing;
  shell::WireDispatchTables();
  exec::reset_print_state = print::ResetPrintState;
  // screen and console
  screen::control_code = editor::ControlCode;
  editor::show_help = files::ShowHelp;
  // exec
  exec::RegisterFlow();  // also eval::fn_call
  // Main puts RunStartupProgram in this slot after InitSubsystems when the command line names a
  // program, and the first `run` puts this same function back. Setting it later than that would
  // lose the start-up program.
  exec::run_file = files::LoadProgramFileArgument;
  exec::light_error = shell::LightError;
  exec::error_path = shell::ErrorPath;
  exec::stopped_command_loop = shell::StoppedCommandLoop;
  // The poll also serves the graphics window, which is brought up to date before the keyboard is
  // looked at. The result speaks only for the break key.
  exec::keyboard_poll = [] {
    gfx::KeepWindowCurrent();
    return editor::BreakKeyTyped();
  };
  // files: output::data_file_sink, print::print_to_data_file,
  // exec::restore_file and input_file, vars::close_all_files, vars::clr_time,
  // files::file_selector
  files::RegisterProgramFiles();
  files::RegisterDataFiles();
  files::RegisterDosServices();
  vars::RegisterEma();  // also vars::ema_statement
  // built-ins: arith::poly_binary, poly_neg, pow_transcendental, eval::current_modulus,
  // vars::clear_random, vars::clear_settings
  builtins::RegisterNumberTheory();
  builtins::RegisterTranscendental();
  builtins::RegisterPoly();
  builtins::poly_gcd = poly::GcdArgs;
  builtins::poly_lcm = poly::LcmArgs;
  builtins::poly_modpow = poly::ModPowArgs;
  builtins::RegisterStrings();
  // graphics: the output sinks, the print hooks of `color` and `cls`,
  // files::show_graphics, text_hooks.leave_graphics
  gfx::RegisterGraphics();
  // Comes after all registrations, so that any hook used while clearing, such as those for
  // settings and random numbers, is already in place.
  vars::ClearAll();
}

// Makes one HookSlot from the slot expression: the # operator turns the argument into its source
// spelling, so KX_SLOT(exec::run_file) gives {"exec::run_file", true} once that slot is set. The
// name thus cannot drift from the slot tested.
#define KX_SLOT(slot) {#slot, slot != nullptr}

// The flags are a snapshot taken at the call; a slot set afterwards needs a new call to show up.
// The list is kept by hand, so a new hook must be added here as well, or its being unset goes
// unreported.
std::vector<HookSlot> HookSlots() {
  return {
      KX_SLOT(text_hooks.reset_run_state),
      KX_SLOT(text_hooks.clear_error_handler),
      KX_SLOT(text_hooks.close_files),
      KX_SLOT(text_hooks.clear_variables),
      KX_SLOT(text_hooks.default_precision),
      KX_SLOT(text_hooks.trace_off),
      KX_SLOT(text_hooks.leave_graphics),
      KX_SLOT(text_hooks.printer_on),
      KX_SLOT(text_hooks.printer_off),
      KX_SLOT(text_hooks.list_delay),
      KX_SLOT(text_hooks.list_key_check),
      KX_SLOT(text_hooks.prompt_entry),
      KX_SLOT(text_hooks.silent_entry),
      KX_SLOT(screen::control_code),
      KX_SLOT(output::data_file_sink),
      KX_SLOT(output::graphics_sink),
      KX_SLOT(output::graphics_string),
      KX_SLOT(arith::poly_binary),
      KX_SLOT(arith::poly_neg),
      KX_SLOT(arith::pow_transcendental),
      KX_SLOT(vars::ema_statement),
      KX_SLOT(vars::clr_time),
      KX_SLOT(vars::close_all_files),
      KX_SLOT(vars::clear_settings),
      KX_SLOT(vars::clear_random),
      KX_SLOT(eval::fn_call),
      KX_SLOT(eval::current_modulus),
      KX_SLOT(exec::run_file),
      KX_SLOT(exec::restore_file),
      KX_SLOT(exec::input_file),
      KX_SLOT(exec::stopped_command_loop),
      KX_SLOT(exec::light_error),
      KX_SLOT(exec::error_path),
      KX_SLOT(exec::keyboard_poll),
      KX_SLOT(exec::reset_print_state),
      KX_SLOT(editor::show_help),
      KX_SLOT(print::print_to_data_file),
      KX_SLOT(print::graphics_reset_color),
      KX_SLOT(print::graphics_clear),
      KX_SLOT(print::color_assign),
      KX_SLOT(builtins::poly_gcd),
      KX_SLOT(builtins::poly_lcm),
      KX_SLOT(builtins::poly_modpow),
      KX_SLOT(files::file_selector),
      KX_SLOT(files::save_clock),
      KX_SLOT(files::show_graphics),
  };
}

#undef KX_SLOT

}  // namespace kx::services
