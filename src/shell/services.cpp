#include "shell/services.h"

#include "shell/errors.h"
#include "shell/interp.h"

namespace kx::services {

TokenizedLine Tokenize(const std::string&) { Raise(Msg::Syntax); }
void StoreTokenizedLine() {}
std::string ListLineNumbered(uint16_t) { return {}; }
int IndentOfLine(uint16_t) { return 3; }
uint16_t LineOfPosition(uint16_t) { return 0; }
uint16_t FreeTextBytes() {
  return uint16_t(memmap::kTextAreaSize - (g.text.text_end + 1 - memmap::kTextArea));
}
void TraceOff() {}
void ClearStopPoint() {}
void CancelBreakRequest() {}
void PostBreakRequest() {}
bool LoadConstants(const std::string&) { return true; }
void PrepareDirectLine() {}
void FullReset() {}
void RestrictOutputToScreen() {}
void InitSubsystems() {}

}  // namespace kx::services
