// Writes KXCONST7.DAT (the ConstantsSegment image) to the path given.
#include <cstdio>
#include <vector>

#include "builtins/constants.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen_constants OUTPUT\n");
    return 2;
  }
  std::vector<uint8_t> img(kx::memmap::kConstantsSize);
  kx::constants::Generate(img.data());
  FILE* f = std::fopen(argv[1], "wb");
  if (!f || std::fwrite(img.data(), 1, img.size(), f) != img.size() || std::fclose(f) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
