#include "shell/machine.h"

#include <algorithm>
#include <string>

#include "base/errors.h"
#include "base/interp.h"
#include "base/token_codes.h"
#include "builtins/breaks.h"
#include "eval/eval.h"
#include "exec/dispatch.h"
#include "files/filename.h"
#include "platform/cpu.h"
#include "platform/files.h"
#include "shell/machine_services.h"
#include "vars/vars.h"

namespace kx::machine {
namespace {

// The routine returns with a far return to this address; nothing else may
// run there (it is the processor's reset entry).
constexpr uint16_t kReturnSeg = 0xFFFF, kReturnOff = 0x0000;
// The stack of a routine: the interpreter's machine stack at the top of the
// data segment, with the far return address pushed.
constexpr uint16_t kEntrySp = 0xFFF0 - 4;

uint32_t BlockBase(uint16_t seg) { return uint32_t(seg) << 4; }

// Bytes a routine may occupy behind the 256 in front of it; 0 or less when
// the array cannot hold one.
int32_t UsableBytes(uint16_t seg) {
  const uint32_t b1 = g.mem.Rd16(BlockBase(seg) + 4);
  return int32_t(std::min<uint32_t>(32 + 2 * b1, kMaxBlockBytes)) - kCodeStart;
}

// The short array at PP, which must be dimensioned: its paragraph. PP ends
// behind its name.
uint16_t CodeArray() {
  if (PeekTok() != tok::kArrayShort) Raise(Msg::Syntax);
  const uint16_t at = PP();
  const uint16_t entry = vars::EntryAt(at);
  PP() = uint16_t(at + 2 + *DS(uint16_t(at + 1)));
  const uint16_t seg = vars::SlotWord(entry);
  if (!seg) Raise(Msg::Undefined);
  return seg;
}

struct Argument {
  int position;
  uint16_t off, seg;
};
struct Arguments {
  int count = 0;
  Argument at[kArgumentEntries];
};

// Where an argument's value lies, as a routine addresses it.
Argument Address(int position, const vars::Ref& r) {
  if (!r.element) {
    if (r.cls == 0) return {position, r.entry, memmap::kVariableSeg};  // the ShortValue itself
    return {position, 0, vars::SlotWord(r.entry)};
  }
  return {position, uint16_t(r.lin & 15), uint16_t(r.lin >> 4)};
}

// The argument list behind the array's name: nothing, or positions up to the
// ")", each empty or a variable or array element. PP ends behind it.
Arguments ReadArguments() {
  Arguments args;
  if (!AtStatementEnd()) {
    for (int position = 0;; ++position) {
      const uint8_t t = PeekTok();
      if (t != tok::kComma && t != ')') {
        if (t < tok::kVarFirst || t > tok::kVarLast) Raise(Msg::Syntax);
        if (vars::IsArrayKind(t)) {
          // A whole array (its name alone) is no storage of one value.
          const uint8_t behind = *DS(uint16_t(PP() + 2 + *DS(uint16_t(PP() + 1))));
          if (behind == tok::kComma || behind == ')') Raise(Msg::Syntax);
        }
        // The table ends where the code begins.
        if (position >= kArgumentEntries) Raise(Msg::BadParameter);
        args.at[args.count++] = Address(position, vars::ParseRef());
      }
      if (Accept(tok::kComma)) continue;
      Expect(')');
      break;
    }
  }
  if (!AtStatementEnd()) Raise(Msg::Syntax);
  return args;
}

void WriteArguments(uint16_t seg, const Arguments& args) {
  const uint32_t table = BlockBase(seg) + kArgumentTable;
  for (int i = 0; i < args.count; ++i) {
    const Argument& a = args.at[i];
    g.mem.Wr16(table + 4 * a.position, a.off);
    g.mem.Wr16(table + 4 * a.position + 2, a.seg);
  }
}

uint16_t LongValueBytes() { return uint16_t(2 * (g.num.word + 1)); }

void WriteParameterBlock(uint16_t seg) {
  const uint32_t p = BlockBase(seg) + kParameterBlock;
  g.mem.Wr16(p + 0, LongValueBytes());
  g.mem.Wr16(p + 2, memmap::kValueSlotBytes);
  g.mem.Wr16(p + 4, memmap::kCalcTopWord);
  g.mem.Wr16(p + 6, g.num.point);
  g.mem.Wr16(p + 8, memmap::kConstantsSeg);
}

// Closes the descriptor of `bload` on every way out.
struct OpenFile {
  int fd = -1;
  ~OpenFile() {
    if (fd >= 0) platform::CloseData(fd, false);
  }
};

// A fault inside the routine, as the closest message of the table.
Msg FaultMessage(platform::CpuStop stop) {
  switch (stop) {
    case platform::CpuStop::kDivideError: return Msg::DivByZero;
    case platform::CpuStop::kUnserved:
    case platform::CpuStop::kUnavailable: return Msg::CannotDo;
    default: return Msg::BadProgram;  // invalid opcode, other faults, hlt, runaway
  }
}

}  // namespace

void BloadStatement() {
  // The file first: no name or no file is the first thing said.
  const std::string name = files::ReadNameArgument(true);
  switch (files::NormaliseName(name)) {
    case files::NameKind::kNoName: Raise(Msg::CannotOpen);
    case files::NameKind::kNoExtension: files::AppendToBuffer(files::kExtMachineCode); break;
    case files::NameKind::kExplicit: break;
  }
  OpenFile file;
  if (platform::OpenData(files::HostName(files::BufferName()), platform::OpenMode::kRead, file.fd) !=
      platform::OpenStatus::kOk)
    Raise(Msg::CannotOpen);
  Expect(tok::kComma);
  const uint16_t seg = CodeArray();
  const int32_t usable = UsableBytes(seg);
  if (usable <= 0) Raise(Msg::ArrayTooSmall);
  // Read into a buffer of our own: the array changes only once everything passed.
  std::string code(size_t(usable), '\0');
  const long got = platform::ReadDataAt(file.fd, 0, code.data(), code.size());
  if (got < 0) Raise(Msg::DiskError);
  // A file that fills the space may go on behind it.
  if (got == usable) Raise(Msg::ArrayTooSmall);
  const Arguments args = ReadArguments();
  const uint32_t base = BlockBase(seg) + kCodeStart;
  for (long i = 0; i < got; ++i) g.mem.Wr8(base + uint32_t(i), uint8_t(code[size_t(i)]));
  WriteParameterBlock(seg);
  WriteArguments(seg, args);
}

void CallStatement() {
  const uint16_t seg = CodeArray();
  // An array too small for a routine holds none; its parameter block (or what
  // lies there) must have been written under the current `word`.
  if (UsableBytes(seg) <= 0 || g.mem.Rd16(BlockBase(seg) + kParameterBlock) != LongValueBytes())
    Raise(Msg::UndefinedRoutine);
  WriteArguments(seg, ReadArguments());
  const uint16_t resume = PP();

  DSWr16(memmap::kCalcTopWord, g.num.calc_top);
  platform::CpuRegs regs;
  regs.cs = seg;
  regs.ip = kCodeStart;
  regs.ds = regs.es = regs.ss = regs.fs = regs.gs = memmap::kDataSeg;
  regs.esp = kEntrySp;
  g.mem.Wr16(Linear(regs.ss, kEntrySp), kReturnOff);
  g.mem.Wr16(Linear(regs.ss, uint16_t(kEntrySp + 2)), kReturnSeg);
  platform::CpuResult result;
  {
    RoutineServices services;
    result = platform::RunUntil(g.mem, regs, kReturnSeg, kReturnOff, step_budget, services);
  }
  PP() = resume;
  switch (result.stop) {
    case platform::CpuStop::kReturned: return;
    case platform::CpuStop::kStopped: bi::PollBreakSlow(); return;
    default: Raise(FaultMessage(result.stop));
  }
}

}  // namespace kx::machine
