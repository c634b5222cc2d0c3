// Writes KXCONST7.DAT (the ConstantsSegment image, 32,768 bytes) to the path
// given. Layout, all words little-endian:
//   0x0000 + 1,102 k  seven blocks of 551 words, floor(c * 65536^550) least
//                     significant word first, the integer word last:
//                     pi, e, ln 10, ln 2, arctan(1/2), arctan(1/4), gamma.
//                     No function reads the third block; it holds ln 10.
//   7,714             Table A: the word 1, the 6,542 primes below 65,536, 0
//   20,802            Table B: the 5,709 primes between 65,536 and 131,072 as
//                     (p - 65,536) rotated right by one bit, then the 0 word
//                     at 32,220 that the loader also clears
//   the rest          zero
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
