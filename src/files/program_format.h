// The two program file formats: the binary form (the TextArea byte for byte
// with file-relative links) and the text form (listed lines with CR LF), and
// the program reader that places either kind of file in the TextArea.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/messages.h"

namespace kx::files {

// The reader asks for this many bytes and refuses a file of kReadRefuse or more.
inline constexpr size_t kReadRequest = 65520;
inline constexpr size_t kReadRefuse = 65280;

// The program in the TextArea (expected in canonical form) as file bytes.
// Both walk the link chain, so a chain broken by poke ends the file there.
std::string BinaryImage();  // lines with links as file offsets, then the zero word
std::string TextImage();    // every line as listed, each followed by CR LF

enum class ReadStatus : uint8_t {
  kOk,
  kNotFound,       // no file (also: the FileSelector found none)
  kReadError,
  kNoRoom,
  kBadProgram,     // lines out of order, an unnumbered line, a malformed binary file
  kTokenError,     // the tokenizer refused a line of a text file
  kCancelled,      // ESC in the FileSelector
};

struct PlaceResult {
  ReadStatus status = ReadStatus::kOk;
  Msg msg = Msg::BadProgram;  // the message that goes with a failure
  // The TextArea was written: its chain then runs from `target` to the zero
  // word at `end` and g.text.text_end follows it. When nothing was placed the
  // TextArea is as it was.
  bool placed = false;
  uint16_t end = 0;
};

// Reader steps 2-4: the bytes of a program file into lines from `target` (the
// position of the terminating zero word of whatever stays in front). A file
// whose last byte is 0 is binary: its chain is checked completely (links
// forward inside the file, ascending numbers, every item whole and inside its
// line, no run-time references) before anything is copied, and its cache
// slots are cleared. Otherwise the file is text; a text file that is valid
// UTF-8 with multi-byte characters is converted to Shift-JIS first.
PlaceResult PlaceProgram(std::string_view file, uint16_t target);

// The first bytes of a binary program file as listed lines, for a preview:
// the chain ends at the first link that leaves the bytes, and a line whose
// items do not check out ends the list.
std::vector<std::string> PreviewLines(std::string_view head);

}  // namespace kx::files
