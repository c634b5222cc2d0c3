// The processor of machine-code routines on libx86emu. The library is opened
// at the first routine run, not linked: an interpreter started without it (or
// linked statically) runs everything else, and `call` says it cannot.
#include "platform/cpu.h"

#include <cstdio>

#ifdef KX_HAVE_X86EMU
#include <dlfcn.h>
#include <setjmp.h>
#include <signal.h>
#include <x86emu.h>

#include <exception>
#include <memory>
// The library's header defines these as macros.
#undef u8
#undef u16
#undef u32
#undef u64
#undef s8
#undef s16
#undef s32
#undef s64
#endif

namespace kx::platform {
namespace {

// Once per session on standard error: why `call` cannot run anything.
void SayUnavailable(const char* why) {
  static bool said = false;
  if (said) return;
  said = true;
  std::fprintf(stderr, "kalrix: machine-code routines cannot run: %s\n", why);
}

}  // namespace

#ifndef KX_HAVE_X86EMU

bool CpuAvailable() { return false; }
CpuResult RunUntil(Memory&, CpuRegs&, uint16_t, uint16_t, uint64_t, CpuHost&) {
  SayUnavailable("built without libx86emu (package libx86emu-dev)");
  return {CpuStop::kUnavailable, 0, 0};
}

#else

namespace {

// The entry points used, resolved once.
struct Library {
  bool ok = false;
  const char* why = "libx86emu.so.3 lacks an entry point";
  x86emu_t* (*make)(unsigned, unsigned) = nullptr;
  x86emu_t* (*done)(x86emu_t*) = nullptr;
  unsigned (*run)(x86emu_t*, unsigned) = nullptr;
  void (*stop)(x86emu_t*) = nullptr;
  x86emu_memio_handler_t (*set_memio)(x86emu_t*, x86emu_memio_handler_t) = nullptr;
  x86emu_intr_handler_t (*set_intr)(x86emu_t*, x86emu_intr_handler_t) = nullptr;
  x86emu_code_handler_t (*set_code)(x86emu_t*, x86emu_code_handler_t) = nullptr;
  void (*set_seg)(x86emu_t*, sel_t*, uint16_t) = nullptr;
};

template <class F>
bool Resolve(void* h, const char* name, F& f) {
  f = reinterpret_cast<F>(dlsym(h, name));
  return f != nullptr;
}

const Library& Lib() {
  static const Library lib = [] {
    Library l;
    void* h = dlopen("libx86emu.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      l.why = "libx86emu.so.3 (package libx86emu3) cannot be loaded";
      return l;
    }
    l.ok = Resolve(h, "x86emu_new", l.make) && Resolve(h, "x86emu_done", l.done) &&
           Resolve(h, "x86emu_run", l.run) && Resolve(h, "x86emu_stop", l.stop) &&
           Resolve(h, "x86emu_set_memio_handler", l.set_memio) &&
           Resolve(h, "x86emu_set_intr_handler", l.set_intr) &&
           Resolve(h, "x86emu_set_code_handler", l.set_code) &&
           Resolve(h, "x86emu_set_seg_register", l.set_seg);
    return l;
  }();
  return lib;
}

// One run: what the callbacks need and what they found.
struct Run {
  Memory* mem;
  CpuHost* host;
  uint16_t ret_cs, ret_ip;
  uint64_t budget, steps = 0;
  bool ended = false;  // stop holds the reason
  CpuStop stop = CpuStop::kReturned;
  uint8_t vector = 0;
  std::exception_ptr error;
};

Run& Of(x86emu_t* e) { return *static_cast<Run*>(e->_private); }

// The library divides natively for some instructions whose quotient does not
// fit (aam 0, idiv of the most negative dividend by -1), and the host traps.
// The processor would raise its division error there: the run is abandoned.
sigjmp_buf* g_division_trap = nullptr;
void OnHostDivisionTrap(int) { siglongjmp(*g_division_trap, 1); }

void End(x86emu_t* e, CpuStop why, uint8_t vector = 0) {
  Run& r = Of(e);
  if (!r.ended) {
    r.ended = true;
    r.stop = why;
    r.vector = vector;
  }
  Lib().stop(e);
}

// Every access of the routine, code fetches included, lands here. Addresses
// wrap at 1 MiB byte by byte (Memory masks them), whatever the processor
// computed from a segment and a 32-bit offset.
unsigned MemIo(x86emu_t* e, uint32_t addr, uint32_t* val, unsigned type) {
  Run& r = Of(e);
  const unsigned size = type & 0xFF;
  const int n = size == X86EMU_MEMIO_16 ? 2 : size == X86EMU_MEMIO_32 ? 4 : 1;
  uint32_t v = 0;
  switch (type & ~0xFFu) {
    case X86EMU_MEMIO_W:
      for (int i = 0; i < n; ++i) r.mem->Wr8(addr + i, uint8_t(*val >> (8 * i)));
      return 0;
    case X86EMU_MEMIO_I:
      for (int i = 0; i < n; ++i) v |= uint32_t(r.host->PortIn(uint16_t(addr + i))) << (8 * i);
      *val = v;
      return 0;
    case X86EMU_MEMIO_O:
      for (int i = 0; i < n; ++i) r.host->PortOut(uint16_t(addr + i), uint8_t(*val >> (8 * i)));
      return 0;
    default:  // read, fetch
      for (int i = 0; i < n; ++i) v |= uint32_t(r.mem->Rd8(addr + i)) << (8 * i);
      *val = v;
      return 0;
  }
}

CpuRegs Get(const x86emu_t* e) {
  const auto& x = e->x86;
  CpuRegs r;
  r.eax = x.R_EAX, r.ebx = x.R_EBX, r.ecx = x.R_ECX, r.edx = x.R_EDX;
  r.esi = x.R_ESI, r.edi = x.R_EDI, r.ebp = x.R_EBP, r.esp = x.R_ESP;
  r.cs = x.R_CS, r.ds = x.R_DS, r.es = x.R_ES, r.ss = x.R_SS, r.fs = x.R_FS, r.gs = x.R_GS;
  r.ip = uint16_t(x.R_EIP);
  r.flags = x.R_EFLG;
  return r;
}

void Put(x86emu_t* e, const CpuRegs& r) {
  auto& x = e->x86;
  x.R_EAX = r.eax, x.R_EBX = r.ebx, x.R_ECX = r.ecx, x.R_EDX = r.edx;
  x.R_ESI = r.esi, x.R_EDI = r.edi, x.R_EBP = r.ebp, x.R_ESP = r.esp;
  const Library& l = Lib();
  l.set_seg(e, x.R_CS_SEL, r.cs);
  l.set_seg(e, x.R_DS_SEL, r.ds);
  l.set_seg(e, x.R_ES_SEL, r.es);
  l.set_seg(e, x.R_SS_SEL, r.ss);
  l.set_seg(e, x.R_FS_SEL, r.fs);
  l.set_seg(e, x.R_GS_SEL, r.gs);
  x.R_EIP = r.ip;
  x.R_EFLG = (r.flags & 0x0FD5u) | 0x2u;  // the 8086 flags; IOPL and NT stay clear
}

int Interrupt(x86emu_t* e, uint8_t num, unsigned type) {
  Run& r = Of(e);
  // Processor exceptions come restartable (a division error as a soft one).
  if ((type & 0xFF) != INTR_TYPE_SOFT || (type & INTR_MODE_RESTART)) {
    End(e, num == 0 ? CpuStop::kDivideError : num == 6 ? CpuStop::kInvalidOpcode : CpuStop::kFault, num);
    return 1;
  }
  CpuRegs regs = Get(e);
  try {
    if (!r.host->Interrupt(num, regs)) {
      End(e, CpuStop::kUnserved, num);
      return 1;
    }
  } catch (...) {
    // Never unwind through the library: the run ends and the caller rethrows.
    r.error = std::current_exception();
    End(e, CpuStop::kStopped);
    return 1;
  }
  Put(e, regs);
  return 1;
}

// The repetitions a rep-prefixed string instruction at CS:IP will make: the
// library runs them all inside one step, so they are charged to the budget.
uint64_t Repetitions(const x86emu_t* e, const Memory& mem) {
  const uint32_t at = (uint32_t(e->x86.R_CS) << 4) + uint16_t(e->x86.R_EIP);
  bool rep = false, wide = false;
  for (uint32_t i = 0; i < 15; ++i) {
    const uint8_t b = mem.Rd8(at + i);
    switch (b) {
      case 0x26: case 0x2E: case 0x36: case 0x3E: case 0x64: case 0x65: case 0x66: case 0xF0: continue;
      case 0x67: wide = true; continue;
      case 0xF2: case 0xF3: rep = true; continue;
      default: break;
    }
    const bool string = (b >= 0x6C && b <= 0x6F) || (b >= 0xA4 && b <= 0xA7) || (b >= 0xAA && b <= 0xAF);
    if (!rep || !string) return 0;
    return wide ? e->x86.R_ECX : e->x86.R_CX;
  }
  return 0;
}

// Before every instruction: the return address, the budget, the break key.
int BeforeInstruction(x86emu_t* e) {
  Run& r = Of(e);
  if (e->x86.R_CS == r.ret_cs && e->x86.R_EIP == r.ret_ip) {
    End(e, CpuStop::kReturned);
    return 1;
  }
  // A routine runs in real mode; protected mode would change what addresses mean.
  if (e->x86.R_CR0 & 1) {
    End(e, CpuStop::kFault, 13);
    return 1;
  }
  r.steps += Repetitions(e, *r.mem);
  if (r.steps >= r.budget) {
    End(e, CpuStop::kBudget);
    return 1;
  }
  if ((++r.steps & 0xFFF) == 0 && r.host->StopRequested()) {
    End(e, CpuStop::kStopped);
    return 1;
  }
  return 0;
}

}  // namespace

bool CpuAvailable() { return Lib().ok; }

CpuResult RunUntil(Memory& mem, CpuRegs& regs, uint16_t ret_cs, uint16_t ret_ip, uint64_t budget, CpuHost& host) {
  const Library& l = Lib();
  if (!l.ok) {
    SayUnavailable(l.why);
    return {CpuStop::kUnavailable, 0, 0};
  }
  std::unique_ptr<x86emu_t, x86emu_t* (*)(x86emu_t*)> emu(l.make(0, 0), l.done);
  if (!emu) return {CpuStop::kUnavailable, 0, 0};
  x86emu_t* e = emu.get();
  Run run{&mem, &host, ret_cs, ret_ip, budget, 0, false, CpuStop::kReturned, 0, nullptr};
  e->_private = &run;
  l.set_memio(e, MemIo);
  l.set_intr(e, Interrupt);
  l.set_code(e, BeforeInstruction);
  Put(e, regs);
  sigjmp_buf trap;
  struct sigaction on_trap = {}, before = {};
  on_trap.sa_handler = OnHostDivisionTrap;
  sigemptyset(&on_trap.sa_mask);
  if (sigsetjmp(trap, 1) == 0) {
    g_division_trap = &trap;
    sigaction(SIGFPE, &on_trap, &before);
    l.run(e, 0);
  } else if (!run.ended) {
    run.ended = true;
    run.stop = CpuStop::kDivideError;
  }
  sigaction(SIGFPE, &before, nullptr);
  g_division_trap = nullptr;
  if (!run.ended) {
    // The library stops by itself only at hlt.
    run.ended = true;
    run.stop = (e->x86.mode & _MODE_HALTED) ? CpuStop::kHalted : CpuStop::kFault;
  }
  regs = Get(e);
  emu.reset();
  if (run.error) std::rethrow_exception(run.error);
  return {run.stop, run.vector, run.steps};
}

#endif

}  // namespace kx::platform
