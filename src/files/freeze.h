// Memory images: `freeze` writes the whole system state (kx::g) to one file,
// `melt` puts it back so that work goes on where it stood, also in another
// process started in another directory.
//
// The image: a 48-byte header, then the bytes of kx::Interp, then the table
// of files to open again (one host path per data file, file array,
// redirection file and `input =` file; empty when closed).
//   0  8  "KXICE\r\n\x1A"
//   8  4  check word of this build's image layout (LayoutCheckWord)
//  12  2  screen columns, 14 2 screen rows
//  16  8  elapsed milliseconds of `time` at the freeze
//  24  8  bytes behind the header
//  32  8  FNV-1a checksum of those bytes
//  40  8  zero
// Little-endian throughout. Images are not exchangeable between builds.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/interp.h"
#include "base/messages.h"

namespace kx::files {

inline constexpr size_t kImageHeaderBytes = 48;
// Data files 0..10, file arrays 1..3, `print =`, `lprint =`, `input =`.
inline constexpr int kReopenSlots = 11 + 3 + 3;

// Changes whenever the size or the place of any part of the image changes.
uint32_t LayoutCheckWord();

// The image of the current state.
std::string MakeImage();

// An image taken apart and checked; nothing of the running state is touched.
struct MeltedImage {
  std::unique_ptr<Interp> state;
  std::string paths[kReopenSlots];
  uint64_t elapsed_ms = 0;
};
// Msg::CannotMelt for another layout, a damaged or a truncated image,
// Msg::VideoMode for another screen geometry; out is filled on success.
bool ReadImage(std::string_view bytes, MeltedImage& out, Msg& why);

// Puts a checked image in place of the running state (the last steps of
// melt: redraw, files opened again, the time reference moved on). Files that
// cannot be opened again are reported on the screen and left closed.
void ApplyImage(MeltedImage& image);

// Recomputes the checksum of an image whose body was changed (tests).
void SealImage(std::string& bytes);

// The `freeze` and `melt` statements.
void Freeze();
void Melt();

// Set by the graphics subsystem: shows a restored graphics screen.
inline void (*show_graphics)() = nullptr;

}  // namespace kx::files
