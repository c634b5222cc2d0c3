/*
 * Sends each output byte to the destinations set in the current mask: the screen, the printer, two
 * redirection files and the sinks other subsystems install. Text and numbers pass through PutByte,
 * which reads the mask afresh for each byte. Masks and file names live in the interpreter state,
 * open streams in the host state.
 */
#include "screen/output.h"

#include <string>

#include "screen/screen.h"
#include "platform/files.h"
#include "platform/printer.h"
#include "base/errors.h"

namespace kx::output {
namespace {

OutputState& O() { return g.con.out; }
OutputHost& H() { return host.out; }

// On a failed write the file is closed and its bit leaves all three masks before the error is
// raised, so later output no longer tries it.
void FileByte(std::FILE*& f, uint8_t bit, uint8_t c) {
  if (std::fputc(c, f) != EOF) return;
  std::fclose(f);
  f = nullptr;
  O().mask &= uint8_t(~bit);
  O().print_mask &= uint8_t(~bit);
  O().lprint_mask &= uint8_t(~bit);
  Raise(Msg::DiskError);
}

// Every destination except the screen.
void Others(uint8_t m, uint8_t c) {
  if (m & kPrinter) PrinterByte(c);
  if ((m & kPrintFile) && H().print_file) FileByte(H().print_file, kPrintFile, c);
  if ((m & kLprintFile) && H().lprint_file) FileByte(H().lprint_file, kLprintFile, c);
  if ((m & kDataFile) && data_file_sink) data_file_sink(c);
  if ((m & kGraphics) && graphics_sink) graphics_sink(c);
}

}  // namespace

void PutByte(uint8_t c) {
  uint8_t m = O().mask;
  if (m == kScreen) {
    screen::PutByte(c);
    return;
  }
  if (m & kScreen) screen::PutByte(c);
  Others(m, c);
}

void Write(std::string_view bytes) {
  for (char c : bytes) PutByte(uint8_t(c));
}

void NewLine() {
  uint8_t m = O().mask;
  if (m & kScreen) {
    screen::NewLine();
    Others(m, 0x0D);
    Others(m, 0x0A);
  } else {
    Others(m, 0x0D);
    Others(m, 0x0A);
  }
}

void NewLineIfNeeded() {
  if (screen::X() != 0) NewLine();
}

void WriteU16(unsigned n) { Write(std::to_string(n & 0xFFFF)); }

// Masked to 16 bits, a number has at most five digits: 42 gets three leading blanks, 65535 none.
void WriteU16Right5(unsigned n) {
  std::string s = std::to_string(n & 0xFFFF);
  Write(std::string(s.size() < 5 ? 5 - s.size() : 0, ' ') + s);
}

void PrinterByte(uint8_t c) {
  auto& o = O();
  o.printer_line_started = true;
  if (c == 0x09) {
    // A tab prints at least one blank: from column 3 five blanks reach 8, from column 8 eight
    // reach 16.
    do {
      platform::PrinterWrite(' ');
      ++o.printer_col;
    } while (o.printer_col % 8);
    return;
  }
  platform::PrinterWrite(c);
  if (c == 0x0D) o.printer_col = 0;
  else if (c == 0x0A) o.printer_line_started = false;
  else ++o.printer_col;
}

// The LF clears the started flag, so a second call prints nothing.
void EndPrinterLine() {
  if (!O().printer_line_started) return;
  PrinterByte(0x0D);
  PrinterByte(0x0A);
  platform::PrinterFlush();
}

namespace {
// Closes one redirection file and takes it out of every mask.
void CloseRedirection(std::FILE*& f, char* name, uint8_t bit) {
  auto& o = O();
  if (f) std::fclose(f);
  f = nullptr;
  name[0] = 0;
  o.mask &= uint8_t(~bit);
  o.print_mask &= uint8_t(~bit);
  o.lprint_mask &= uint8_t(~bit);
}
}  // namespace

void ClosePrintFile() { CloseRedirection(H().print_file, O().print_file_name, kPrintFile); }

void CloseLprintFile() { CloseRedirection(H().lprint_file, O().lprint_file_name, kLprintFile); }

void CloseRedirections() {
  ClosePrintFile();
  CloseLprintFile();
}

void PositionAtEnd(std::FILE* f) {
  std::fseek(f, 0, SEEK_END);
  long end = std::ftell(f);
  if (end > 0) {
    std::fseek(f, end - 1, SEEK_SET);
    // In a 100-byte file ending in 0x1A, writing starts at offset 99. Without the mark the
    // position is already the end, but C requires a seek between reading and writing the same
    // stream.
    if (std::fgetc(f) == 0x1A) std::fseek(f, end - 1, SEEK_SET);
    else std::fseek(f, 0, SEEK_END);
  }
}

std::FILE* RedirectionFile(bool lprint) { return lprint ? H().lprint_file : H().print_file; }

bool ReopenRedirection(bool lprint, const std::string& path) {
  std::FILE*& f = lprint ? H().lprint_file : H().print_file;
  f = nullptr;
  // An empty name means no redirection was open; having nothing to reopen counts as success.
  if (!(lprint ? O().lprint_file_name : O().print_file_name)[0]) return true;
  f = path.empty() ? nullptr : platform::OpenFile(path, "r+b");
  if (!f) {
    if (lprint) CloseLprintFile();
    else ClosePrintFile();
    return false;
  }
  PositionAtEnd(f);
  return true;
}

void ResetRouting() {
  CloseRedirections();
  auto& o = O();
  o.mask = kScreen;
  o.print_mask = kScreen;
  o.lprint_mask = kPrinter;
}

}  // namespace kx::output
