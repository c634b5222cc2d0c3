// The DOS and BIOS services a machine-code routine may call, provided on our
// screen, keyboard, printer and clock, and the port space `inp(`/`out` see:
//   int 10h  02h set cursor, 03h read cursor, 0Eh teletype output, 0Fh video mode
//   int 16h  00h/10h read key, 01h/11h key waiting (ZF set: none), 02h/12h shift state
//   int 17h  00h print character, 01h initialise, 02h status
//   int 1Ah  00h timer ticks since midnight
//   int 21h  02h character output, 05h printer output, 06h direct console
//            output or input (DL = FFh), 07h/08h input without echo,
//            09h string output up to "$", 2Ah date, 2Ch time
// Any other interrupt or function ends the routine (the interrupt is not served).
#pragma once
#include <cstdint>

#include "platform/cpu.h"

namespace kx::machine {

// Lives for one `call`: a key looked at and not read is given back at the end.
class RoutineServices : public platform::CpuHost {
 public:
  RoutineServices() = default;
  RoutineServices(const RoutineServices&) = delete;
  RoutineServices& operator=(const RoutineServices&) = delete;
  ~RoutineServices() override;

  bool Interrupt(uint8_t n, platform::CpuRegs& r) override;
  uint8_t PortIn(uint16_t port) override;
  void PortOut(uint16_t port, uint8_t value) override;
  bool StopRequested() override;

 private:
  bool Video(platform::CpuRegs& r);
  bool Keyboard(platform::CpuRegs& r);
  bool Printer(platform::CpuRegs& r);
  bool Clock(platform::CpuRegs& r);
  bool Dos(platform::CpuRegs& r);
  // A key as the BIOS gives it: scan code high, character low (0 for a
  // function key). ReadKey waits (the end of input leaves the interpreter);
  // PeekKey does not wait and returns -1 when no key is there.
  int ReadKey();
  int PeekKey();
  // The console's key behind the BIOS form, for giving back.
  int waiting_ = -1;        // a key PeekKey took from the console
  int waiting_bios_ = -1;
  int scan_pending_ = -1;   // the second byte of a function key read by int 21h
};

}  // namespace kx::machine
