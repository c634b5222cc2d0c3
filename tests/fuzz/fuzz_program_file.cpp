// Fuzz target: the input is a program file (binary when its last byte is 0,
// else text). It is loaded into an empty TextArea and appended behind a
// program; whatever is refused, the chain placed must be well formed: forward
// links inside the TextArea, ascending numbers within what was placed, every line ending in 0x0D and
// listable. The preview of the FileSelector reads the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "files/program_format.h"
#include "platform/console.h"
#include "base/errors.h"
#include "base/interp.h"
#include "text/cache.h"
#include "text/linestore.h"
#include "text/lister.h"
#include "text/tokenizer.h"
#include "text/tokens.h"
#include "fuzz_support.h"

namespace {

// The lines from `from` on ascend (append renumbers them behind the others).
void CheckChain(uint16_t from) {
  using namespace kx;
  uint32_t last = 0;
  uint16_t h = memmap::kTextArea;
  while (text::LineLink(h)) {
    const uint16_t next = text::LineLink(h);
    if (next <= h + 5 || next > memmap::kTextAreaEnd - 2) std::abort();
    if (h == from) last = 0;
    if (text::LineNumber(h) <= last) std::abort();
    if (*DS(uint16_t(next - 1)) != tok::kEol) std::abort();
    last = text::LineNumber(h);
    (void)text::ListLine(h);
    h = next;
  }
  if (uint16_t(h + 1) != g.text.text_end) std::abort();
}

void Place(std::string_view file, uint16_t target) {
  using namespace kx;
  const files::PlaceResult r = files::PlaceProgram(file, target);
  if (!r.placed) {
    DSWr16(target, 0);
    text::SetTextEnd(uint16_t(target + 1));
  }
  CheckChain(target);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kx;
  static fuzz::NullConsole console;
  platform::SetConsole(&console);
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  text::ClearProgram();
  g.text.variables_bound = false;
  Place(file, memmap::kTextArea);

  // Behind a one-line program, as `append` reads it.
  text::ClearProgram();
  const std::string line = text::TokenizeToBytes("10 print 1");
  text::StoreLine(reinterpret_cast<const uint8_t*>(line.data()), uint16_t(line.size()));
  Place(file, uint16_t(g.text.text_end - 1));

  for (const std::string& l : files::PreviewLines(file.substr(0, 1078))) (void)l;
  return 0;
}
