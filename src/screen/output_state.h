// State of output routing and the print statements (part of ConsoleState).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace kx {

inline constexpr int kRedirectNameBytes = 64;  // as the FileNameBuffer

struct OutputState {
  uint8_t mask = 0x01;         // OutputMask: current destinations
  uint8_t print_mask = 0x01;   // destinations of `print`
  uint8_t lprint_mask = 0x02;  // destinations of `lprint`
  // Printer driver.
  bool printer_line_started = false;
  int printer_col = 0;
  // Names of the redirection files of `print =` (bit 0x04) and `lprint =`
  // (bit 0x08), empty when closed; the open files are in OutputHost.
  char print_file_name[kRedirectNameBytes] = {};
  char lprint_file_name[kRedirectNameBytes] = {};
  // `using(W, F)` of the statement being executed; 0 = not set.
  bool using_on = false;
  int using_w = 0, using_f = 0;
  char poly_letter = 'X';      // the polynomial variable as printed
};

struct OutputHost {
  std::FILE* print_file = nullptr;
  std::FILE* lprint_file = nullptr;
};

}  // namespace kx
