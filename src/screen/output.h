// Output routing: every byte of output goes to each destination selected in
// the OutputMask (screen, printer, the `print =`/`lprint =` files, the data
// file of `print #`, graphics text).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/interp.h"

namespace kx::output {

enum : uint8_t {
  kScreen = 0x01,
  kPrinter = 0x02,
  kPrintFile = 0x04,
  kLprintFile = 0x08,
  kDataFile = 0x10,
  kGraphics = 0x20,
};

inline uint8_t Mask() { return g.con.out.mask; }
inline void SetMask(uint8_t destinations) { g.con.out.mask = destinations; }
inline void AddDestinations(uint8_t bits) { g.con.out.mask |= bits; }
inline void DropDestinations(uint8_t bits) { g.con.out.mask &= uint8_t(~bits); }
inline void RestrictToScreen() { g.con.out.mask = kScreen; }
// `print` writes to `destinations` (`print #` sends it to a data file).
inline void SetPrintMask(uint8_t destinations) { g.con.out.print_mask = destinations; }
// Keeps the OutputMask and the destinations of `print`; both come back when
// it ends, errors included.
class KeepRouting {
 public:
  KeepRouting() : print_(g.con.out.print_mask), mask_(g.con.out.mask) {}
  ~KeepRouting() {
    g.con.out.print_mask = print_;
    g.con.out.mask = mask_;
  }
  KeepRouting(const KeepRouting&) = delete;
  KeepRouting& operator=(const KeepRouting&) = delete;

 private:
  uint8_t print_, mask_;
};

void PutByte(uint8_t c);
void Write(std::string_view bytes);
void NewLine();          // CR LF: first to the screen, then to the others
void NewLineIfNeeded();  // only when the screen cursor is not in column 0
void WriteU16(unsigned n);
void WriteU16Right5(unsigned n);

// Printer driver (tab expansion, column, line-started flag).
void PrinterByte(uint8_t c);
void EndPrinterLine();  // CR LF when a printer line is started (`end`)

// Redirection files (closing clears their bits in every mask).
void ClosePrintFile();
void CloseLprintFile();
void CloseRedirections();
// A redirection file is written from its end, over a final end-of-file mark.
void PositionAtEnd(std::FILE* f);
// Memory images: the redirection file's stream (nullptr when closed), and
// opening again the one a restored state names, at its end (false, and the
// redirection dropped, when it cannot be opened).
std::FILE* RedirectionFile(bool lprint);
bool ReopenRedirection(bool lprint, const std::string& path);
// Restores the defaults of `new` and a program load: masks, files.
void ResetRouting();

// Sinks of other subsystems; a missing sink swallows its bytes.
inline void (*data_file_sink)(uint8_t) = nullptr;   // `print #` (data files)
inline void (*graphics_sink)(uint8_t) = nullptr;    // graphics text layer
inline void (*graphics_string)(std::string_view) = nullptr;  // a string value to it

}  // namespace kx::output
