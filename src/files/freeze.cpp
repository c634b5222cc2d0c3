// `freeze` and `melt`. The image is the plain state object kx::g copied byte
// for byte; what belongs to this process only (open descriptors, the nesting
// of fetch loops) is rebuilt from it after a melt. Every check is made before
// anything of the running state changes.
#include "files/freeze.h"

#include <cstddef>
#include <cstring>

#include "screen/output.h"
#include "screen/screen.h"
#include "exec/dispatch.h"
#include "exec/progctl.h"
#include "files/datafile.h"
#include "files/dos.h"
#include "files/filename.h"
#include "platform/files.h"
#include "base/errors.h"
#include "base/messages_en.h"
#include "text/state.h"
#include "exec/data.h"
#include "vars/ema.h"
#include "vars/vars.h"

namespace kx::files {
namespace {

// A copy that translates line ends changes the "\r\n" here, so ReadImage refuses it at the first
// comparison.
constexpr char kMagic[8] = {'K', 'X', 'I', 'C', 'E', '\r', '\n', '\x1A'};
// Stored paths are at most 4095 bytes: MakeImage writes a longer one as empty and ReadImage
// refuses a length of 4096 or more.
constexpr size_t kMaxPath = 4096;
// Bumped when the meaning of a field changes without its size or place.
constexpr uint32_t kFormatRevision = 1;

// Slots of the reopen table.
constexpr int kSlotArrays = kDataFiles + 1;
constexpr int kSlotPrint = kSlotArrays + kFileArrays;
constexpr int kSlotLprint = kSlotPrint + 1;
constexpr int kSlotInput = kSlotLprint + 1;
// The table in the image has a fixed number of slots; changing kDataFiles or kFileArrays without
// kReopenSlots stops the build here instead of shifting the slots behind them.
static_assert(kSlotInput + 1 == kReopenSlots);

// ---- the check word ---------------------------------------------------------

struct Fnv {
  // FNV-1a in 64 bits, usable at compile time. Each value is fed as eight bytes, lowest first, so
  // the result does not depend on the byte order of the machine.
  uint64_t h = 0xcbf29ce484222325ull;
  constexpr void Add(uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xFF;
      h *= 0x100000001b3ull;
    }
  }
};

// Expands to two list entries, offset and size, so a member that moves or grows changes the check
// word either way.
#define KX_PLACE(T, m) offsetof(T, m), sizeof(T::m)
// The hash depends on the order of these entries as well as on their values. A change inside a
// structure that leaves every listed offset and size alone goes unnoticed here and needs a new
// kFormatRevision.
constexpr uint64_t kLayout[] = {
    kFormatRevision, sizeof(Interp), alignof(Interp),
    KX_PLACE(Interp, mem), KX_PLACE(Interp, text), KX_PLACE(Interp, num),
    KX_PLACE(Interp, exec), KX_PLACE(Interp, flow), KX_PLACE(Interp, vars), KX_PLACE(Interp, con),
    KX_PLACE(Interp, bi), KX_PLACE(Interp, files), KX_PLACE(Interp, gfx),
    sizeof(ForFrame), sizeof(CallFrame), offsetof(CallFrame, fn_call), sizeof(LabelEntry),
    sizeof(DataFileEntry), sizeof(FileArrayEntry), sizeof(OutputState), sizeof(Framebuffer),
    KX_PLACE(ExecState, pp), KX_PLACE(ExecState, for_stack), KX_PLACE(ExecState, call_stack),
    KX_PLACE(ExecState, stop_pp), KX_PLACE(NumState, calc_top), KX_PLACE(TextState, text_end),
    KX_PLACE(ConsoleState, out), KX_PLACE(GraphicsState, pixels), KX_PLACE(FilesState, data),
    KX_PLACE(FlowState, labels), KX_PLACE(BuiltinState, port_complement),
    memmap::kDataSeg, memmap::kTextArea, memmap::kTextAreaSize, memmap::kRemainderCell,
    memmap::kDirectLineBuffer, memmap::kTokenBuffer, memmap::kSaveStackSeg, memmap::kConstantsSeg,
    memmap::kVariableSeg, memmap::kTopOfMemorySeg, memmap::kValueSlotBytes,
};
#undef KX_PLACE

constexpr uint32_t ComputeLayoutWord() {
  Fnv f;
  for (uint64_t v : kLayout) f.Add(v);
  // Folds the upper half into the lower, since the header has four bytes for this word.
  return uint32_t(f.h ^ (f.h >> 32));
}

// The same hash as Fnv, but taken byte by byte. The unsigned loop variable matters: a plain char
// above 0x7F could be sign-extended and flip the upper bits of h.
uint64_t Checksum(std::string_view body) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : body) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

// ---- little-endian fields ---------------------------------------------------

void Put(std::string& s, size_t at, uint64_t v, int bytes) {
  // Overwrites in place, so s must already reach to at + bytes. The value 300 in two bytes becomes
  // 0x2C, 0x01.
  for (int i = 0; i < bytes; ++i) s[at + size_t(i)] = char(v >> (8 * i));
}
uint64_t Get(std::string_view s, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint64_t(uint8_t(s[at + size_t(i)])) << (8 * i);
  return v;
}

// ---- plausibility of a restored state ---------------------------------------

// A bool must hold 0 or 1 before it may be read.
bool IsBool(const bool& b) {
  // The byte is copied out because loading a bool that holds another value is undefined behaviour.
  uint8_t v;
  std::memcpy(&v, &b, 1);
  return v <= 1;
}
// The length comes from the array type, so a name filled to its last byte without a NUL is refused
// before string code can run past its end.
template <size_t N>
bool Terminated(const char (&s)[N]) {
  return std::memchr(s, 0, N) != nullptr;
}
// Trial division up to the square root: 91 fails at d = 7, and 0 and 1 are refused beforehand.
bool Prime16(uint32_t p) {
  if (p < 2) return false;
  for (uint32_t d = 2; d * d <= p; ++d)
    if (p % d == 0) return false;
  return true;
}

bool ExecPlausible(const Interp& s) {
  const ExecState& e = s.exec;
  if (!IsBool(e.direct) || !IsBool(e.break_enabled) || !IsBool(e.stop_valid) || !IsBool(s.vars.block_active))
    return false;
  // These bounds must come before the loops below, which use for_top and call_top as counts into
  // fixed arrays.
  if (e.for_top < 0 || e.for_top > kForFrames || e.call_top < 0 || e.call_top > kCallFrames) return false;
  if (e.save_top > 8191) return false;
  for (int i = 0; i < e.for_top; ++i) {
    const ForFrame& f = e.for_stack[i];
    if ((f.kind != tok::kVarShort && f.kind != tok::kVarLong) || f.step == 0) return false;
    // The variable of such a frame must lie inside the used part of the variable area. array_free
    // itself is checked in TextPlausible; Plausible needs both to succeed.
    if (f.kind == tok::kVarLong && (f.variable < memmap::kVariableSeg || f.variable >= s.vars.array_free)) return false;
  }
  for (int i = 0; i < e.call_top; ++i) {
    const CallFrame& c = e.call_stack[i];
    if (!IsBool(c.fn_call)) return false;
    if (c.array_free < varmap::kSimpleStart || c.array_free > varmap::Top()) return false;
  }
  const FlowState& f = s.flow;
  if (f.label_count < 0 || f.label_count > kMaxLabels) return false;
  for (int i = 0; i < f.label_count; ++i)
    if (f.labels[i].len > kLabelNameMax) return false;
  // Read as a raw byte so that a value outside TraceMode can be compared as a number.
  uint8_t trace;
  std::memcpy(&trace, &f.trace, 1);
  if (trace > uint8_t(TraceMode::kStep) || f.trace_depth < -1 || f.trace_depth > kCallFrames) return false;
  return IsBool(f.data_in_list) && IsBool(f.input_open) && Terminated(f.input_name);
}

bool TextPlausible(const Interp& s) {
  const TextState& t = s.text;
  // The list holds pointers, so no flag is loaded as a bool before IsBool has looked at its byte.
  for (const bool* b : {&t.links_cached, &t.jumps_resolved, &t.variables_bound, &t.labels_valid, &s.num.school,
                        &t.auto_on})
    if (!IsBool(*b)) return false;
  if (t.text_end < memmap::kTextArea + 1 || t.text_end > memmap::kTextAreaEnd) return false;
  const NumState& n = s.num;
  if (n.point < 1 || n.point > 539 || n.word < 1 || n.word > 540) return false;
  // The calculator stack grows down from kRemainderCell in whole slots, so the distance must be a
  // multiple of the slot size. A top above that cell is refused first, which keeps the subtraction
  // from going negative.
  if (n.calc_top > memmap::kRemainderCell || (memmap::kRemainderCell - n.calc_top) % memmap::kValueSlotBytes)
    return false;
  if (n.calc_top < memmap::kTextArea + memmap::kValueSlotBytes) return false;
  // calc_floor follows from text_end, one value slot above it; any other value means that the two
  // fields do not belong together.
  if (n.calc_floor != uint16_t(t.text_end + memmap::kValueSlotBytes)) return false;
  const VarState& v = s.vars;
  // The area boundaries must stand in this order, though neighbours may coincide, as they do when
  // a part is empty.
  return varmap::kSimpleStart <= v.simple_free && v.simple_free <= v.array_base && v.array_base <= v.array_free &&
         v.array_free <= varmap::Top() && v.max_word <= 540;
}

bool ConsolePlausible(const Interp& s) {
  const ConsoleState& c = s.con;
  const int cols = screen::Columns(), rows = screen::Rows();
  // Measured against the screen of this process; ReadImage has already compared its geometry with
  // the one in the header.
  if (c.x < 0 || c.x >= cols || c.y < 0 || c.y >= rows) return false;
  // win_end is exclusive, so the window has at least one row and may end at the last one.
  if (c.win_top < 0 || c.win_top >= c.win_end || c.win_end > rows) return false;
  if (c.entry_x < 0 || c.entry_x >= cols || c.entry_y < -1 || c.entry_y >= rows) return false;
  if (!IsBool(c.labels_on) || !IsBool(c.cr_emitted) || !IsBool(c.insert_mode)) return false;
  for (const auto& k : c.function_keys)
    if (!Terminated(k)) return false;
  if (c.playback_key < -1 || c.playback_key > 9 || c.playback_pos < 0 || c.playback_pos > 15) return false;
  const OutputState& o = c.out;
  if (!IsBool(o.printer_line_started) || !IsBool(o.using_on) || o.printer_col < 0) return false;
  if (o.using_w < 0 || o.using_f < 0 || o.using_w + o.using_f > 2720) return false;
  if (!Terminated(o.print_file_name) || !Terminated(o.lprint_file_name)) return false;
  if (o.poly_letter < 'A' || o.poly_letter > 'Z') return false;
  return true;
}

bool FilesPlausible(const Interp& s) {
  const FilesState& f = s.files;
  if (!Terminated(f.name) || !IsBool(f.text_form)) return false;
  for (const DataFileEntry& e : f.data)
    if (e.mode > 2 || !Terminated(e.name) || e.point > 539) return false;
  for (const FileArrayEntry& a : f.arrays) {
    if (!IsBool(a.open) || !Terminated(a.name)) return false;
    // Size, position and bounds count only for an open array; a closed entry needs no more than a
    // valid flag and a terminated name.
    if (a.open && (a.size < 4 || a.size % 2 || a.size > 2 * (memmap::kMaxValueWords + 1) || a.point < 1 ||
                   a.point > 539 || a.bound > a.last))
      return false;
  }
  const BuiltinState& b = s.bi;
  // A modulus of 0 is accepted without the prime test; 1 and composite numbers are refused.
  if (b.modulus != 0 && !Prime16(b.modulus)) return false;
  return b.rnd_seed >= 1 && b.rnd_seed <= 0x7FFFFFFEu;
}

bool GraphicsPlausible(const GraphicsState& s) {
  for (const bool* b : {&s.active, &s.two_level, &s.window_on, &s.marks})
    if (!IsBool(*b)) return false;
  const bool big = s.mode >= 800;
  // Width and height must fit the mode and xmax the width. The later tests rely on this, for
  // instance when they limit the view to xmax and ymax.
  if (s.width != (big ? 800 : 640) || s.height != (big ? 600 : 480) || s.xmax != s.width - 1) return false;
  if (s.ymax < 0 || s.ymax >= s.height) return false;
  // The pixel store is either unused or exactly one screen: 307200 for 640 by 480, 480000 for 800
  // by 600. An active graphics screen needs the latter case.
  if (s.pixels.used != 0 && s.pixels.used != uint32_t(s.width * s.height)) return false;
  if (s.active && s.pixels.used == 0) return false;
  if (s.colour_mask != 1 && s.colour_mask != 3 && s.colour_mask != 15) return false;
  if (s.write_planes < 0 || s.write_planes > 15 || s.display_planes < 0 || s.display_planes > 15) return false;
  if (s.vx1 < 0 || s.vx1 > s.vx2 || s.vx2 > s.xmax || s.vy1 < 0 || s.vy1 > s.vy2 || s.vy2 > s.ymax) return false;
  if (s.char_w < 8 || s.char_w > 64 || s.char_h < 16 || s.char_h > 64 || s.advance < 1 || s.advance > 64 ||
      s.pitch < 1 || s.pitch > 64 || s.script_shift < 0 || s.script_shift > 64)
    return false;
  if (s.tx < 0 || s.tx > (1 << 20) || s.ty < 0 || s.ty > (1 << 20)) return false;
  for (double d : {s.wx1, s.wy1, s.wx2, s.wy2, s.sx, s.sy})
    if (!(d == d) || d > 1e300 || d < -1e300) return false;
  for (uint32_t c : s.dac)
    if (c > 0xFFFFFF) return false;
  return true;
}

// The checksum tells only that the bytes are as they were sealed; this tells whether counts,
// positions and flags can be used as indexes and bools once the state is in place.
bool Plausible(const Interp& s) {
  return ExecPlausible(s) && TextPlausible(s) && ConsolePlausible(s) && FilesPlausible(s) &&
         GraphicsPlausible(s.gfx);
}

// ---- the image file's name ----------------------------------------------------

// "KX.ICE" without a name or for a directory; ".ICE" behind a name without
// extension; a name with an extension is used as given.
std::string ImageName() {
  const std::string arg = ReadNameArgument();
  // An empty argument skips NormaliseName, so the buffer still holds the name of an earlier
  // command. That is why the directory below is taken from it only when arg is not empty.
  switch (arg.empty() ? NameKind::kNoName : NormaliseName(arg)) {
    case NameKind::kNoName: {
      const std::string dir = arg.empty() ? std::string() : std::string(BufferName());
      // "C:\ICE\" gives "C:\ICE\KX.ICE", whereas "work" arrives as "work." and gets "ICE" appended
      // below.
      SetBufferName(dir + "KX.ICE");
      break;
    }
    case NameKind::kNoExtension: AppendToBuffer("ICE"); break;
    case NameKind::kExplicit: break;
  }
  return HostName(BufferName());
}

// ---- the statements -----------------------------------------------------------

}  // namespace

void Freeze() {
  // Before the name is read: nothing of the refused command changes anything.
  if (vars::EmaHeld()) {
    // The literal is split before "freeze" because the hex escape would otherwise take the 'f' as
    // a further digit.
    output::Write("\x82\x64\x82\x6C\x82\x60\x94\x7A\x97\xF1\x8E\x67\x97\x70\x92\x86\x82\xCD"
                  "freeze\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1");  // ＥＭＡ配列使用中はfreezeできません
    throw KxToLoop{true};
  }
  if (DSRd16(memmap::kTextArea) == 0) Raise(Msg::NothingToSave);
  const std::string name = ImageName();
  // ImageName has already rewritten g.files.name, so the image carries its own file name in that
  // buffer.
  switch (platform::WriteWholeFile(name, MakeImage())) {
    case platform::WriteStatus::kOk: break;
    case platform::WriteStatus::kDiskFull: Raise(Msg::DiskFull);
    default: Raise(Msg::DiskError);
  }
  throw KxToLoop{true};
}

namespace {

// The image waiting for the outermost command loop.
MeltedImage& Pending() {
  // Kept outside g, so the image outlives the unwinding from Melt to the outermost loop and never
  // becomes part of a frozen state.
  static MeltedImage pending;
  return pending;
}

void ApplyPending() {
  // Taken out of the slot and the slot cleared before anything is applied, so an exception from
  // ApplyImage leaves no image waiting. The local copy is freed when the throw below unwinds.
  MeltedImage image = std::move(Pending());
  Pending() = MeltedImage{};
  ApplyImage(image);
  throw KxToLoop{true};
}

}  // namespace

void Melt() {
  if (AnyDataFileOpen()) Raise(Msg::FileOpen);
  const std::string name = ImageName();
  std::string bytes;
  // The limit exceeds the largest valid image. A longer file is cut off, yet what was read is
  // still too long to pass the length checks in ReadImage.
  switch (platform::ReadFilePrefix(name, kImageHeaderBytes + sizeof(Interp) + kReopenSlots * (2 + kMaxPath) + 1,
                                   bytes)) {
    case platform::ReadStatus::kCannotOpen:
      // A file that exists but cannot be opened is a disk error, not a missing file.
      Raise(platform::FileExists(name) ? Msg::DiskError : Msg::FileNotFound);
    case platform::ReadStatus::kReadError: Raise(Msg::DiskError);
    case platform::ReadStatus::kOk: break;
  }
  MeltedImage image;
  Msg why;
  if (!ReadImage(bytes, image, why)) Raise(why);
  // The state is replaced once no fetch loop is left that could write into it.
  Pending() = std::move(image);
  // Carries the function to run at the top rather than calling it here; Pending must be filled
  // before this throw, as ApplyPending takes its image from there.
  throw KxAtTop{ApplyPending};
}

uint32_t LayoutCheckWord() {
  static constexpr uint32_t word = ComputeLayoutWord();
  return word;
}

std::string MakeImage() {
  std::string body(reinterpret_cast<const char*>(&g), sizeof g);
  std::string paths[kReopenSlots];
  // Paths come from the open descriptors, not from the names the user typed, which may be relative
  // to a directory that the melting process is not in.
  for (int n = 0; n <= kDataFiles; ++n) paths[n] = platform::DescriptorPath(DataDescriptor(n));
  for (int k = 0; k < kFileArrays; ++k) paths[kSlotArrays + k] = platform::DescriptorPath(ArrayDescriptor(k));
  for (bool lprint : {false, true}) {
    std::FILE* f = output::RedirectionFile(lprint);
    // Output still in the stdio buffer goes to the file now, so that the file is complete up to
    // the point of the freeze.
    if (f) std::fflush(f);
    paths[lprint ? kSlotLprint : kSlotPrint] = f ? platform::DescriptorPath(::fileno(f)) : std::string();
  }
  paths[kSlotInput] = platform::DescriptorPath(vars::InputDescriptor());
  for (const std::string& p : paths) {
    // A path too long for the table is stored as empty; cutting it short would name a different
    // file.
    const size_t n = p.size() < kMaxPath ? p.size() : 0;
    body += char(n);
    body += char(n >> 8);
    body.append(p, 0, n);
  }
  // Filled with zeros, which also supplies bytes 40 to 47, where ReadImage demands zero.
  std::string header(kImageHeaderBytes, '\0');
  std::memcpy(header.data(), kMagic, sizeof kMagic);
  Put(header, 8, LayoutCheckWord(), 4);
  Put(header, 12, uint64_t(screen::Columns()), 2);
  Put(header, 14, uint64_t(screen::Rows()), 2);
  Put(header, 16, ElapsedMillis(), 8);
  Put(header, 24, body.size(), 8);
  // Covers the body alone. The screen size and elapsed time in the header lie outside it.
  Put(header, 32, Checksum(body), 8);
  return header + body;
}

void SealImage(std::string& bytes) {
  if (bytes.size() < kImageHeaderBytes) return;
  // The view stays valid because both Put calls write into the header without resizing the string.
  // The length is renewed too, so the body may have grown or shrunk.
  const std::string_view body = std::string_view(bytes).substr(kImageHeaderBytes);
  Put(bytes, 24, body.size(), 8);
  Put(bytes, 32, Checksum(body), 8);
}

bool ReadImage(std::string_view bytes, MeltedImage& out, Msg& why) {
  // Set first, so each early return below reports it; the geometry test alone replaces it.
  why = Msg::CannotMelt;
  // Must precede the header reads and the memcpy of the state. It also makes body at least
  // sizeof(Interp) long.
  if (bytes.size() < kImageHeaderBytes + sizeof(Interp)) return false;
  if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0 || Get(bytes, 8, 4) != LayoutCheckWord()) return false;
  const std::string_view body = bytes.substr(kImageHeaderBytes);
  if (Get(bytes, 24, 8) != body.size() || Get(bytes, 32, 8) != Checksum(body) || Get(bytes, 40, 8) != 0)
    return false;
  // Throughout the loop at never exceeds body.size(), so the unsigned differences below cannot
  // wrap: each step checks the remaining length before moving on.
  size_t at = sizeof(Interp);
  MeltedImage m;
  for (std::string& p : m.paths) {
    if (body.size() - at < 2) return false;
    const size_t n = size_t(Get(body, at, 2));
    at += 2;
    if (n >= kMaxPath || body.size() - at < n) return false;
    p.assign(body.substr(at, n));
    at += n;
    // A path is empty or absolute, and a NUL inside would make C calls see a shorter name than the
    // one stored.
    if (p.find('\0') != std::string::npos || (!p.empty() && p[0] != '/')) return false;
  }
  // Bytes left over behind the last path mean that the table was not read as it was written.
  if (at != body.size()) return false;
  // The ScreenShadow and the top of the VariableArea follow the geometry.
  if (Get(bytes, 12, 2) != uint64_t(screen::Columns()) || Get(bytes, 14, 2) != uint64_t(screen::Rows())) {
    why = Msg::VideoMode;
    return false;
  }
  m.state = std::make_unique<Interp>();
  // A byte copy, the reverse of the one in MakeImage. Until Plausible has accepted it, flags and
  // enums in this state may hold invalid values.
  std::memcpy(static_cast<void*>(m.state.get()), body.data(), sizeof(Interp));
  if (!Plausible(*m.state)) return false;
  m.elapsed_ms = Get(bytes, 16, 8);
  // out is assigned only here, after the last check, so a failed read leaves the caller's image as
  // it was.
  out = std::move(m);
  return true;
}

void ApplyImage(MeltedImage& image) {
  // What this process holds and the image does not know of goes first.
  CloseAllDataFiles();                      // melt refuses while any is open
  if (vars::EmaHeld()) vars::ReleaseEma();  // an image never holds EMA
  output::CloseRedirections();
  vars::CloseInputFile();
  // Remembered before the assignment overwrites it; below it tells a switch from graphics to text,
  // which needs the hook, from text that stays text.
  const bool graphics_before = g.gfx.active;
  g = *image.state;
  exec::ImageRestored();
  SetElapsedMillis(image.elapsed_ms);
  if (g.gfx.active) {
    if (show_graphics) show_graphics();
  } else if (graphics_before && text_hooks.leave_graphics) {
    text_hooks.leave_graphics();
  }
  screen::Repaint();

  // Files open at the freeze, from where they were then; a file that is gone
  // is reported by its name and stays closed.
  auto report = [](const char* name) {
    screen::NewLineIfNeeded();
    screen::Write(name);
    screen::Write(" ");
    screen::Write(MessageText(int(Msg::FileNotFound)));
    screen::NewLine();
    exec::NoteErrorPrinted();
  };
  for (int n = 0; n <= kDataFiles; ++n) {
    // Copied first, so the name for the report does not depend on what ReopenData leaves in g. The
    // arrays, redirections and input file below are handled the same way.
    const DataFileEntry e = g.files.data[n];
    if (!ReopenData(n, image.paths[n])) report(e.name);
  }
  for (int k = 0; k < kFileArrays; ++k) {
    const FileArrayEntry a = g.files.arrays[k];
    if (!ReopenArray(k, image.paths[kSlotArrays + k])) report(a.name);
  }
  for (bool lprint : {false, true}) {
    char name[kRedirectNameBytes];
    std::memcpy(name, lprint ? g.con.out.lprint_file_name : g.con.out.print_file_name, sizeof name);
    if (!output::ReopenRedirection(lprint, image.paths[lprint ? kSlotLprint : kSlotPrint])) report(name);
  }
  char input_name[sizeof g.flow.input_name];
  std::memcpy(input_name, g.flow.input_name, sizeof input_name);
  if (!vars::ReopenInputFile(image.paths[kSlotInput])) report(input_name);
}

}  // namespace kx::files
