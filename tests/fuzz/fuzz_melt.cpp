// Fuzz target: damaged memory images. The first input byte picks the form:
// even, the rest is a whole image file as melt reads it (header, checksum
// and all); odd, the rest is a list of patches (4-byte offset, 1-byte length,
// bytes) applied to a good image of a stopped program with a half-read data
// file, which is then sealed again so that only the checks of the state
// itself stand between the patches and the interpreter. A refused image must
// leave the state untouched; an accepted one must run without a crash.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "base/errors.h"
#include "base/interp.h"
#include "screen/output.h"
#include "files/datafile.h"
#include "files/freeze.h"
#include "platform/console.h"
#include "shell/services.h"
#include "exec/data.h"
#include "fuzz_support.h"

namespace {

using namespace kx;

std::string g_image;              // the good image
std::unique_ptr<Interp> g_state;  // the state it was made from

void Setup() {
  fuzz::StartInScratchDir("kx_fuzz_melt_", {"N.KXD"});
  std::atexit([] { files::CloseAllDataFiles(); });  // runs before the scratch directory goes
  // Reading only: whatever a patched image makes of its files, the lines run
  // after a melt never write to them.
  for (const char* line : {"open \"n\" for output as #1", "print #1, 11 : print #1, 22 : print #1, 33",
                           "close", "10 a = a + 1", "20 for i = 1 to 3 : gosub 100 : next", "30 end",
                           "100 b$ = str$(i) : stop : return", "run", "open \"n\" for input as #2",
                           "input #2, x"})
    fuzz::RunLine(line);
  g_image = files::MakeImage();
  g_state = std::make_unique<Interp>(g);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool init = (Setup(), true);
  (void)init;
  if (size < 1) return 0;
  std::memcpy(static_cast<void*>(&g), g_state.get(), sizeof g);
  std::string img;
  if (data[0] % 2 == 0) {
    img.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  } else {
    img = g_image;
    const size_t body = img.size() - files::kImageHeaderBytes;
    // The emulated memory is the programs' own (peek and poke reach all of
    // it): the patches go to the header, the state fields and the file table.
    const size_t state_from = offsetof(Interp, num);
    for (size_t at = 1; at + 5 <= size;) {
      uint32_t off;
      std::memcpy(&off, data + at, 4);
      size_t n = data[at + 4];
      at += 5;
      n = std::min(n, size - at);
      size_t pos;
      if (off & 0x80000000u) {
        pos = off % files::kImageHeaderBytes;
      } else {
        pos = files::kImageHeaderBytes + state_from + off % (body - state_from);
      }
      n = std::min(n, img.size() - pos);
      std::memcpy(img.data() + pos, data + at, n);
      at += n;
    }
    files::SealImage(img);
  }
  files::MeltedImage m;
  Msg why;
  if (!files::ReadImage(img, m, why)) {
    // Nothing may have changed.
    if (std::memcmp(&g, g_state.get(), sizeof g) != 0) std::abort();
    return 0;
  }
  files::ApplyImage(m);
  for (const char* line : {"print a; i; x; b$", "cont", "input #2, y", "print eof(2)", "list", "cont"})
    fuzz::RunLine(line);
  files::CloseAllDataFiles();
  vars::CloseInputFile();
  output::CloseRedirections();
  return 0;
}
