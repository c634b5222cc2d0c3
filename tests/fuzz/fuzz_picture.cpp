// Fuzz target: the input is a picture file. Loading must refuse damaged data
// with a message and leave the screen unchanged; a picture that loads must
// save and load again to the same pixels. Every input is also one plane image
// whose encoding must decode to itself.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/draw.h"
#include "graphics/picture.h"
#include "base/errors.h"
#include "base/interp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kx;
  static bool init = [] {
    setenv("KALRIX_VIDEO", "none", 1);
    return true;
  }();
  (void)init;
  const std::string file(reinterpret_cast<const char*>(data), size);
  gfx::EnterMode(803);
  gfx::SetPixel(1, 1, 5);
  const std::vector<uint8_t> before = g.gfx.pixels.Copy();
  try {
    gfx::LoadPicture(file);
    const std::vector<uint8_t> loaded = g.gfx.pixels.Copy();
    gfx::LoadPicture(gfx::PictureImage());
    if (g.gfx.pixels.Copy() != loaded) std::abort();
  } catch (const KxError&) {
    if (g.gfx.mode != 803 || g.gfx.pixels.Copy() != before) std::abort();
  }
  const int bpr = 2 * (1 + (size % 40));
  std::vector<uint8_t> img(data, data + size - size % size_t(bpr));
  std::vector<uint8_t> back;
  if (!gfx::DecodePlane(gfx::EncodePlane(img, bpr), img.size(), bpr, back) || back != img) std::abort();
  return 0;
}
