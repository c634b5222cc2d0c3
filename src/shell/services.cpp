#include "shell/services.h"

#include "shell/errors.h"
#include "shell/interp.h"
#include "text/commands.h"
#include "text/linestore.h"
#include "text/tokenizer.h"
#include "text/tokens.h"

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
void CancelBreakRequest() {}
void PostBreakRequest() { g.text.list_bound = 0; }
bool LoadConstants(const std::string&) { return true; }
void PrepareDirectLine() {}
void FullReset() {}
void RestrictOutputToScreen() {}

void InitSubsystems() {
  text_hooks.prompt_entry = [] { throw KxToLoop{true}; };
  text_hooks.silent_entry = [] { throw KxToLoop{false}; };
}

}  // namespace kx::services
