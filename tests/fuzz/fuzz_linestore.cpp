// Lines separated by "\n" entered one after the other: numbered lines are
// stored, the editing commands (list, delete, renum, new, revive, auto, edit)
// run on direct lines. Whatever is refused, the chain of stored lines must
// stay intact: ascending numbers, forward links, each line ending in 0x0D,
// text_end behind the zero word, and every line listing back to itself.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "eval/eval.h"
#include "platform/console.h"
#include "base/errors.h"
#include "base/interp.h"
#include "text/commands.h"
#include "text/linestore.h"
#include "text/lister.h"
#include "text/tokenizer.h"
#include "text/tokens.h"
#include "fuzz_support.h"

namespace {

void Check() {
  using namespace kx;
  uint16_t h = memmap::kTextArea, last = 0;
  while (text::LineLink(h)) {
    const uint16_t next = text::LineLink(h);
    if (next <= h + 5 || next > memmap::kTextAreaEnd - 2) std::abort();
    if (text::LineNumber(h) <= last) std::abort();
    if (*DS(uint16_t(next - 1)) != tok::kEol) std::abort();
    last = text::LineNumber(h);
    const std::string listing = text::ListLine(h);
    std::string again;
    try {
      again = text::TokenizeToBytes(listing);
    } catch (const KxError&) {
      std::abort();
    }
    if (again.size() != size_t(next - h) || std::memcmp(again.data() + 2, DS(uint16_t(h + 2)), again.size() - 2))
      std::abort();
    h = next;
  }
  if (uint16_t(h + 1) != g.text.text_end) std::abort();
  if (text::FreeBytes() != memmap::kTextAreaSize - (g.text.text_end + 1 - memmap::kTextArea)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kx;
  static fuzz::NullConsole sink;
  platform::SetConsole(&sink);
  text::ClearProgram();
  g.text.current_line = 0;
  std::string all(reinterpret_cast<const char*>(data), size);
  size_t pos = 0;
  while (pos <= all.size()) {
    size_t end = all.find('\n', pos);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(pos, end - pos);
    pos = end + 1;
    line = line.substr(0, line.find('\r'));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\0')) line.pop_back();
    try {
      text::Tokenized t = text::Tokenize(line);
      if (!t.direct) {
        text::StoreTokenBuffer();
      } else if (*DS(memmap::kTokenBuffer + 2) == tok::kPrefixC) {
        PP() = memmap::kTokenBuffer + 4;
        switch (*DS(memmap::kTokenBuffer + 3)) {
          case tok::kCList: text::CmdList(); break;
          case tok::kCDelete: text::CmdDelete(); break;
          case tok::kCRenum: text::CmdRenum(); break;
          case tok::kCNew: text::CmdNew(); break;
          case tok::kCRevive: text::CmdRevive(); break;
          case tok::kCAuto: text::CmdAuto(); break;
          case tok::kCEdit: text::CmdEdit(); break;
          default: break;
        }
        // renum may leave references resolved after a failure; listing reads
        // them, canonical form turns them back.
        text::UnresolveReferences();
      }
    } catch (const KxError&) {
      text::UnresolveReferences();
    }
    Check();
  }
  return 0;
}
