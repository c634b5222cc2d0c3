// Host-side state owned by the file commands (part of kx::Interp).
#pragma once
#include <cstdint>

namespace kx {

// Room of the FileNameBuffer: a name string is at most 31 bytes, the longest
// result (a directory part, an eight-digit name, ".KXD") stays well inside.
inline constexpr int kFileNameBufferBytes = 64;

struct FilesState {
  // FileNameBuffer: the normalised DOS name (Shift-JIS), NUL-terminated.
  char name[kFileNameBufferBytes] = {};
  // The flag byte beside it: `save` writes the text form; the data-file
  // commands use it for a text data file.
  bool text_form = false;
};

}  // namespace kx
