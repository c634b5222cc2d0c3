// tokenize -> list -> tokenize: any byte string is either refused with a
// message or tokenized; a numbered line lists to text that tokenizes back to
// exactly the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/errors.h"
#include "base/interp.h"
#include "text/lister.h"
#include "text/tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kx;
  // A line as it arrives at the tokenizer: up to its end, trailing blanks
  // dropped (the editor and the batch reader both drop them; a NUL turns into
  // a blank inside comments and strings).
  std::string line(reinterpret_cast<const char*>(data), size);
  line = line.substr(0, line.find('\r'));
  while (!line.empty() && (line.back() == ' ' || line.back() == '\0')) line.pop_back();

  std::string first;
  bool direct = true;
  try {
    first = text::TokenizeToBytes(line, &direct);
  } catch (const KxError&) {
    return 0;
  }
  if (direct || first.size() == 6) return 0;  // an empty line is never stored
  std::memcpy(DS(memmap::kTokenBuffer), first.data(), first.size());
  const std::string listing = text::ListLine(memmap::kTokenBuffer);
  std::string second;
  try {
    second = text::TokenizeToBytes(listing);
  } catch (const KxError&) {
    std::abort();  // a listing is always accepted again
  }
  if (second != first) std::abort();
  return 0;
}
