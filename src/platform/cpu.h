// A real-mode x86 processor for machine-code routines. Only the CPU comes from
// the emulator library: every memory access goes to the emulated 1 MiB memory
// (wrapping at its top, as an 8086 address does), every port access and every
// software interrupt to the host, so nothing a routine does reaches host memory.
#pragma once
#include <cstdint>

#include "platform/memory.h"

namespace kx::platform {

// The registers a routine and the interrupt services see.
struct CpuRegs {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0, ebp = 0, esp = 0;
  uint16_t cs = 0, ds = 0, es = 0, ss = 0, fs = 0, gs = 0;
  uint16_t ip = 0;
  uint32_t flags = 0x0202;  // IF set; bit 1 is always set

  uint16_t ax() const { return uint16_t(eax); }
  uint8_t al() const { return uint8_t(eax); }
  uint8_t ah() const { return uint8_t(eax >> 8); }
  uint16_t bx() const { return uint16_t(ebx); }
  uint16_t cx() const { return uint16_t(ecx); }
  uint16_t dx() const { return uint16_t(edx); }
  uint8_t dl() const { return uint8_t(edx); }
  void set_ax(uint16_t v) { eax = (eax & 0xFFFF0000u) | v; }
  void set_al(uint8_t v) { eax = (eax & 0xFFFFFF00u) | v; }
  void set_ah(uint8_t v) { eax = (eax & 0xFFFF00FFu) | uint32_t(v) << 8; }
  void set_bx(uint16_t v) { ebx = (ebx & 0xFFFF0000u) | v; }
  void set_cx(uint16_t v) { ecx = (ecx & 0xFFFF0000u) | v; }
  void set_dx(uint16_t v) { edx = (edx & 0xFFFF0000u) | v; }
  void set_zf(bool on) { flags = on ? flags | 0x40u : flags & ~0x40u; }
};

// What the host provides while a routine runs.
class CpuHost {
 public:
  virtual ~CpuHost() = default;
  // A software interrupt `int n`: serves it on `r` and returns true, or
  // returns false when the service is not provided (the run ends).
  virtual bool Interrupt(uint8_t n, CpuRegs& r) = 0;
  virtual uint8_t PortIn(uint16_t port) = 0;
  virtual void PortOut(uint16_t port, uint8_t value) = 0;
  // Polled every few thousand instructions: true ends the run (the break key).
  virtual bool StopRequested() = 0;
};

enum class CpuStop : uint8_t {
  kReturned,       // the far return reached the return address given
  kDivideError,    // a division by zero or an overflowing quotient
  kInvalidOpcode,  // an opcode the processor does not know, also cpuid
  kFault,          // any other processor exception, protected mode entered
  kHalted,         // hlt
  kBudget,         // the step budget ran out
  kUnserved,       // a software interrupt the host does not provide
  kStopped,        // the host asked to stop
  kUnavailable,    // built without the emulator library
};

struct CpuResult {
  CpuStop stop;
  uint8_t vector;  // the interrupt number of kUnserved and of a fault
  uint64_t steps;  // instructions executed
};

// False when the interpreter was built without the emulator library.
bool CpuAvailable();

// Runs from regs.cs:regs.ip until the instruction pointer reaches ret_cs:ret_ip
// (the return address the caller pushed), a fault, or `budget` instructions.
// Exceptions thrown by the host's callbacks end the run and propagate.
// `regs` receives the final registers.
CpuResult RunUntil(Memory& mem, CpuRegs& regs, uint16_t ret_cs, uint16_t ret_ip, uint64_t budget, CpuHost& host);

}  // namespace kx::platform
