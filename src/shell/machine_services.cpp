/*
 * Answers the BIOS and DOS interrupts and the port accesses of a running machine-code routine with
 * the interpreter's own screen, keyboard, printer and clock. Interrupt picks a handler by number,
 * which picks the function by AH, puts results in the registers and returns true, or false when it
 * does not serve the request. Key input goes through ReadKey and PeekKey, which share a one-key
 * buffer; the DOS functions also hold the second half of a function key between calls.
 * CallStatement makes one object per call, so this state ends with the routine.
 */
#include "shell/machine_services.h"

#include <algorithm>

#include "base/errors.h"
#include "base/interp.h"
#include "builtins/memory.h"
#include "exec/dispatch.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/terminal.h"
#include "screen/output.h"
#include "screen/screen.h"

namespace kx::machine {
namespace {

using platform::CpuRegs;

constexpr int kFunctionKeys = 10;
constexpr uint8_t kScanF1 = 0x3B;
constexpr uint8_t kCtrlC = 0x03;
constexpr uint8_t kPrinterReady = 0x90;  // not busy, selected
constexpr uint32_t kTicksPerDay = 0x1800B0;

// A console key in the BIOS form: the character low; a function key gives 0
// and its scan code high.
int BiosKey(int k) {
  // The third function key, kTerminalF1 + 2, gives 0x3D00: character 0, scan code 0x3D.
  if (k >= platform::kTerminalF1 && k < platform::kTerminalF1 + kFunctionKeys)
    return (kScanF1 + (k - platform::kTerminalF1)) << 8;
  return k & 0xFF;
}

// 0 = Sunday.
int Weekday(int y, int m, int d) {
  static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count as months of the year before, so a leap day comes last. For 1 March
  // 2024: 2024 + 506 - 20 + 5 + 2 + 1 = 2518, and 2518 % 7 = 5, a Friday.
  if (m < 3) --y;
  return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
}

uint32_t SecondsSinceMidnight() {
  const platform::LocalTime t = platform::Now();
  return uint32_t(t.hour * 3600 + t.minute * 60 + t.second);
}

}  // namespace

// A key the routine peeked at but did not read goes back to the console, in the console's own
// form, which is why waiting_ is kept beside waiting_bios_.
RoutineServices::~RoutineServices() {
  if (waiting_ >= 0) platform::CurrentConsole().LeaveKey(waiting_);
}

int RoutineServices::ReadKey() {
  if (waiting_bios_ >= 0) {
    const int k = waiting_bios_;
    // Both forms are cleared together, or the destructor would hand back a key already read.
    waiting_ = waiting_bios_ = -1;
    return k;
  }
  platform::Console& con = platform::CurrentConsole();
  // Pending output must be out before the read blocks, so that a prompt is visible.
  con.Flush();
  const int k = con.ReadKey();
  if (k < 0) throw KxExit{exec::ExitStatus()};  // input ended
  return BiosKey(k);
}

int RoutineServices::PeekKey() {
  // A polled key is kept, so repeated peeks see the same key and the next ReadKey takes it.
  if (waiting_bios_ < 0) {
    const int k = platform::CurrentConsole().PollKey();
    if (k < 0) return -1;
    waiting_ = k;
    waiting_bios_ = BiosKey(k);
  }
  return waiting_bios_;
}

bool RoutineServices::Video(CpuRegs& r) {
  switch (r.ah()) {
    case 0x02:  // DH row, DL column
      // Positions past the edge are clamped: DL = 200 on an 80-column screen becomes column 79.
      screen::Locate(std::min<int>(r.dl(), screen::Columns() - 1), std::min<int>(r.dx() >> 8, screen::Rows() - 1));
      return true;
    case 0x03:
      r.set_dx(uint16_t(screen::Y() << 8 | screen::X()));
      r.set_cx(0x0607);
      return true;
    case 0x0E:
      screen::PutByte(r.al());
      return true;
    case 0x0F:
      r.set_ax(uint16_t(screen::Columns() << 8 | 0x03));
      // BH, the active page, becomes 0 while BL keeps its value.
      r.set_bx(r.bx() & 0x00FF);
      return true;
    default: return false;
  }
}

bool RoutineServices::Keyboard(CpuRegs& r) {
  switch (r.ah()) {
    case 0x00: case 0x10:
      r.set_ax(uint16_t(ReadKey()));
      return true;
    case 0x01: case 0x11: {
      const int k = PeekKey();
      // The zero flag set means no key; AX is then left as it was.
      r.set_zf(k < 0);
      if (k >= 0) r.set_ax(uint16_t(k));
      return true;
    }
    case 0x02: case 0x12:
      r.set_al(0);
      return true;
    default: return false;
  }
}

bool RoutineServices::Printer(CpuRegs& r) {
  switch (r.ah()) {
    // Printing falls through because it reports the printer status in AH as well.
    case 0x00: output::PrinterByte(r.al()); [[fallthrough]];
    case 0x01: case 0x02:
      r.set_ah(kPrinterReady);
      return true;
    default: return false;
  }
}

bool RoutineServices::Clock(CpuRegs& r) {
  if (r.ah() != 0x00) return false;
  // The product needs 64 bits, as late in the day it passes 32. Noon gives 43200 * 0x1800B0 /
  // 86400 = 0xC0058, so CX = 0x000C and DX = 0x0058.
  const uint32_t ticks = uint32_t(uint64_t(SecondsSinceMidnight()) * kTicksPerDay / 86400);
  r.set_cx(uint16_t(ticks >> 16));
  r.set_dx(uint16_t(ticks));
  r.set_al(0);
  return true;
}

bool RoutineServices::Dos(CpuRegs& r) {
  switch (r.ah()) {
    case 0x02:
      screen::PutByte(r.dl());
      r.set_al(r.dl());
      return true;
    case 0x05:
      output::PrinterByte(r.dl());
      return true;
    case 0x06:
      if (r.dl() != 0xFF) {
        screen::PutByte(r.dl());
        r.set_al(r.dl());
        return true;
      }
      // The held half of a function key counts as input, so it is tested before the console is
      // polled.
      if (scan_pending_ < 0 && PeekKey() < 0) {
        r.set_zf(true);
        r.set_al(0);
        return true;
      }
      r.set_zf(false);
      // A key is now waiting, so the shared read below does not block.
      [[fallthrough]];
    case 0x07: case 0x08: {
      if (scan_pending_ >= 0) {
        r.set_al(uint8_t(scan_pending_));
        scan_pending_ = -1;
        return true;
      }
      const int k = ReadKey();
      // A function key takes two reads: F1 (0x3B00) returns 0 first, then 0x3B from scan_pending_.
      // The empty mark is -1 because 0 is a possible half.
      if ((k & 0xFF) == 0) scan_pending_ = k >> 8;
      // Function 08h, as DOS does, takes Ctrl-C for the break key.
      if (r.ah() == 0x08 && k == kCtrlC && g.exec.break_enabled) exec::PostBreakRequest();
      r.set_al(uint8_t(k));
      return true;
    }
    case 0x09: {
      // Up to "$", at most the 64 KB of the segment.
      for (uint32_t i = 0; i < 0x10000; ++i) {
        // The offset wraps within the segment: after 0xFFFF comes 0.
        const uint8_t c = g.mem.Rd8(Linear(r.ds, uint16_t(r.dx() + i)));
        if (c == '$') break;
        screen::PutByte(c);
      }
      r.set_al('$');
      return true;
    }
    case 0x2A: {
      const platform::LocalTime t = platform::Now();
      r.set_cx(uint16_t(t.year));
      r.set_dx(uint16_t(t.month << 8 | t.day));
      r.set_al(uint8_t(Weekday(t.year, t.month, t.day)));
      return true;
    }
    case 0x2C: {
      const platform::LocalTime t = platform::Now();
      r.set_cx(uint16_t(t.hour << 8 | t.minute));
      // DL, the hundredths, is reported as 0.
      r.set_dx(uint16_t(t.second << 8));
      return true;
    }
    default: return false;
  }
}

bool RoutineServices::Interrupt(uint8_t n, CpuRegs& r) {
  switch (n) {
    case 0x10: return Video(r);
    case 0x16: return Keyboard(r);
    case 0x17: return Printer(r);
    case 0x1A: return Clock(r);
    case 0x21: return Dos(r);
    default: return false;
  }
}

uint8_t RoutineServices::PortIn(uint16_t port) { return builtins::ReadPort(port); }
void RoutineServices::PortOut(uint16_t port, uint8_t value) { builtins::WritePort(port, value); }

// Only looks at the request and leaves it set; CallStatement acts on it through PollBreakSlow once
// the routine has stopped.
bool RoutineServices::StopRequested() {
  return g.exec.break_enabled && host.exec.break_request.load(std::memory_order_relaxed);
}

}  // namespace kx::machine
