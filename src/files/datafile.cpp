// Data files and file arrays. Every write reaches the operating system before
// the statement ends, so a crash of the interpreter loses nothing already
// printed; every value read is checked before it can reach the arithmetic.
#include "files/datafile.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "screen/output.h"
#include "console/print.h"
#include "eval/eval.h"
#include "exec/dispatch.h"
#include "exec/flow.h"
#include "files/filename.h"
#include "files/image_check.h"
#include "num/value.h"
#include "platform/files.h"
#include "base/errors.h"
#include "base/interp.h"
#include "text/tokens.h"
#include "vars/vars.h"

namespace kx::files {
namespace {

using platform::OpenStatus;
using platform::WriteStatus;

// Mode 0, which a cleared DataFileEntry holds, marks a free file number.
enum : uint8_t {
  kModeInput = 1,
  kModeOutput = 2,
};
constexpr uint16_t kAtEnd = 0xFFFF;
// Data starts here in both kinds of binary file. Sequential files keep "QS" at 0 and `point` at 8;
// file arrays keep "DR" at 0, the last index at 2, the element size at 6, `point` at 8 and the
// bound at 10.
constexpr uint32_t kHeaderBytes = 16;
constexpr size_t kTextPiece = 512;

// Host descriptors beside the image: entry k of g.files.data / arrays.
int g_data_fd[kDataFiles + 1] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int g_array_fd[kFileArrays] = {-1, -1, -1};
// Set once the file has been written through this descriptor; CloseArray hands it to CloseData.
bool g_array_written[kFileArrays] = {};

DataFileEntry& Entry(int n) { return g.files.data[n]; }
// PlausiblePoint refuses a header with point 0, so 0 is free to mark a text file.
bool IsText(const DataFileEntry& e) { return e.point == 0; }

// Copies from the shared name buffer, so it must run before another name is normalised. Names over
// 31 bytes are cut to leave room for the terminator.
void KeepName(char (&dst)[32]) {
  const std::string_view n = BufferName();
  const size_t k = std::min(n.size(), sizeof dst - 1);
  std::memcpy(dst, n.data(), k);
  dst[k] = 0;
}

// The mode decides CloseData's second argument, so it is read before the entry is cleared.
// CloseAllDataFiles runs this for free numbers too, with descriptor -1.
void CloseEntry(int n) {
  platform::CloseData(g_data_fd[n], Entry(n).mode == kModeOutput);
  g_data_fd[n] = -1;
  Entry(n) = DataFileEntry{};
}

void CloseArray(int k) {
  platform::CloseData(g_array_fd[k], g_array_written[k]);
  g_array_fd[k] = -1;
  g_array_written[k] = false;
  g.files.arrays[k] = FileArrayEntry{};
}

// Does not return, so a caller that has to give up its descriptor must close it first.
[[noreturn]] void RaiseWrite(WriteStatus st) {
  Raise(st == WriteStatus::kDiskFull ? Msg::DiskFull : Msg::DiskError);
}

// Low byte first: the bytes 34 12 (hex) give 0x1234.
uint16_t Rd16(const uint8_t* b) { return uint16_t(b[0] | b[1] << 8); }
uint32_t Rd32(const uint8_t* b) { return uint32_t(Rd16(b)) | uint32_t(Rd16(b + 2)) << 16; }
// Overwrites in place, so `s` must already be at least at + 2 bytes long.
void Wr16(std::string& s, size_t at, uint16_t v) {
  s[at] = char(v);
  s[at + 1] = char(v >> 8);
}
void Wr32(std::string& s, size_t at, uint32_t v) {
  Wr16(s, at, uint16_t(v));
  Wr16(s, at + 2, uint16_t(v >> 16));
}

// `point` values a header may carry.
bool PlausiblePoint(uint16_t p) { return p >= 1 && p <= 539; }

// The file number written after "#" in open, close and restore: an integer
// constant 1..10.
int ConstantNumber() {
  if (!Accept('#')) Raise(Msg::BadParameter);
  if (PeekTok() != tok::kNumShort) Raise(Msg::BadParameter);
  // The constant takes three bytes, the token at PP and its value in the next two; hence
  // Advance(3) below.
  const uint16_t n = DSRd16(uint16_t(PP() + 1));
  if (n < 1 || n > kDataFiles) Raise(Msg::BadParameter);
  Advance(3);
  return n;
}

// The normalised name ends in an extension "KXD" (any case).
bool BinaryExtension() {
  const std::string_view n = BufferName();
  const std::string dir = DirectoryPart(n);
  // The search starts behind the directory part, so a dot in a directory name is not taken for the
  // extension. It finds the first dot: "a.b.kxd" yields "b.kxd" and fails the length test.
  const size_t dot = n.find('.', dir.size());
  if (dot == std::string_view::npos) return false;
  const std::string_view ext = n.substr(dot + 1);
  if (ext.size() != 3) return false;
  // OR with 0x20 folds a capital to its small letter, as 'K' 0x4B becomes 'k' 0x6B, so only small
  // letters are listed.
  const char want[] = "kxd";
  for (int i = 0; i < 3; ++i)
    if ((ext[i] | 0x20) != want[i]) return false;
  return true;
}

// Keeps the header word of the next value at hand, so ReadBinaryValue knows the length and Eof can
// answer without a read. It must run again after each change of e.position.
void ReadLookahead(int n) {
  DataFileEntry& e = Entry(n);
  if (IsText(e)) {
    e.lookahead = 0;
    return;
  }
  uint8_t b[2];
  const long k = platform::ReadDataAt(g_data_fd[n], e.position, b, 2);
  if (k < 0) Raise(Msg::DiskError);
  // Fewer than two bytes cannot hold a header, so a single stray byte counts as the end as well.
  e.lookahead = k < 2 ? kAtEnd : Rd16(b);
}

// No beep: the byte 0x07 is an editing code of the screen (it deletes the
// character at the cursor), and there is no bell to ring yet.
void PointWarning() {
  output::Write("\x8Cx\x8D\x90\x81" "FPOINT \x82\xAA\x88\xE1\x82\xC1\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81I");
  output::NewLine();
}

// An image about to be written to a file recorded at `file_point`: its reals
// are brought to that scale, so the whole file keeps one scale.
const Word* ForFile(const Word* v, uint16_t file_point, Word* buf) {
  // With equal scales the result is `v` itself and `buf` stays untouched, so callers must keep
  // both alive until the write is done.
  if (file_point == g.num.point) return v;
  RescaleReals(v, g.num.point, file_point, buf);
  return buf;
}

// ---- open ------------------------------------------------------------------

enum class Mode { kNone, kInput, kOutput, kAppend, kCreate };

// Without `for` nothing is consumed and kNone comes back; Open allows that only for file arrays.
// Two-byte words are compared whole before Advance, since other words share their prefix byte.
Mode ReadMode() {
  if (!Accept(tok::kFor)) return Mode::kNone;
  if (Accept(tok::kInput)) return Mode::kInput;
  if (PeekTok() == tok::kPrefixC && PeekTok(1) == tok::kCOutput) {
    Advance(2);
    return Mode::kOutput;
  }
  if (PeekTok() == tok::kPrefixC && PeekTok(1) == tok::kCAppend) {
    Advance(2);
    return Mode::kAppend;
  }
  if (PeekTok() == tok::kPrefixD && PeekTok(1) == tok::kDCreate) {
    Advance(2);
    return Mode::kCreate;
  }
  Raise(Msg::Syntax);
}

[[noreturn]] void RaiseCreateFailure(OpenStatus st) {
  Raise(st == OpenStatus::kAccessDenied ? Msg::DiskError : Msg::CannotOpen);
}

// A new output file: the header of a binary file with the current `point`.
void StartOutput(int n, int fd, bool binary) {
  DataFileEntry& e = Entry(n);
  // The entry is filled before the header is written, so CloseEntry can release the descriptor if
  // that write fails.
  g_data_fd[n] = fd;
  e.mode = kModeOutput;
  e.point = binary ? g.num.point : 0;
  if (binary) {
    const std::string h = DataHeader(g.num.point);
    const WriteStatus st = platform::WriteData(fd, h.data(), h.size());
    if (st != WriteStatus::kOk) {
      CloseEntry(n);
      RaiseWrite(st);
    }
  }
}

// Input, and append to a file with content, finish inside the switch. Cases that break leave a new
// or empty file in `fd` for StartOutput. Until g_data_fd[n] is set a failure must close `fd`
// itself; from then on CloseEntry does it and clears the entry too.
void OpenSequential(int n, Mode mode, bool binary) {
  const std::string host = HostName(BufferName());
  DataFileEntry& e = Entry(n);
  int fd = -1;
  switch (mode) {
    case Mode::kInput: {
      const OpenStatus st = platform::OpenData(host, platform::OpenMode::kRead, fd);
      if (st == OpenStatus::kNotFound) Raise(Msg::FileNotFound);
      if (st != OpenStatus::kOk) Raise(Msg::CannotOpen);
      uint32_t pos = 0;
      uint16_t point = 0;
      if (binary) {
        uint8_t h[kHeaderBytes];
        const long k = platform::ReadDataAt(fd, 0, h, kHeaderBytes);
        if (k < 0) {
          platform::CloseData(fd, false);
          Raise(Msg::CannotOpen);
        }
        // Bytes 8 and 9 exist only when at least 10 bytes arrived; a shorter header gets 0, and
        // the length test below refuses it.
        point = k >= 10 ? Rd16(h + 8) : 0;
        if (k < long(kHeaderBytes) || h[0] != 'Q' || h[1] != 'S' || !PlausiblePoint(point)) {
          platform::CloseData(fd, false);
          Raise(Msg::FileType);
        }
        pos = kHeaderBytes;
      }
      // The entry is touched only after the header has passed, so a refused file leaves the number
      // free.
      g_data_fd[n] = fd;
      e.mode = kModeInput;
      e.point = point;
      e.position = pos;
      KeepName(e.name);
      // Needs the descriptor, point and position set above.
      ReadLookahead(n);
      return;
    }
    case Mode::kOutput: {
      // kCreateNew reports an existing file as kExists, so `for output` refuses to replace it.
      const OpenStatus st = platform::OpenData(host, platform::OpenMode::kCreateNew, fd);
      if (st == OpenStatus::kExists) Raise(Msg::FileExists);
      if (st != OpenStatus::kOk) RaiseCreateFailure(st);
      break;
    }
    case Mode::kCreate: {
      const OpenStatus st = platform::OpenData(host, platform::OpenMode::kCreate, fd);
      if (st != OpenStatus::kOk) RaiseCreateFailure(st);
      break;
    }
    case Mode::kAppend: {
      const OpenStatus st = platform::OpenData(host, platform::OpenMode::kReadWrite, fd);
      // Appending to a missing file creates it and then goes the way of a new output file, header
      // included.
      if (st == OpenStatus::kNotFound) {
        const OpenStatus c = platform::OpenData(host, platform::OpenMode::kCreate, fd);
        if (c != OpenStatus::kOk) RaiseCreateFailure(c);
        break;
      }
      if (st != OpenStatus::kOk) RaiseCreateFailure(st);
      const int64_t size = platform::DataSize(fd);
      if (size < 0) {
        platform::CloseData(fd, false);
        Raise(Msg::CannotOpen);
      }
      if (binary && size == 0) break;  // an empty file gets its header below
      g_data_fd[n] = fd;
      e.mode = kModeOutput;
      KeepName(e.name);
      if (binary) {
        uint8_t h[kHeaderBytes];
        const long k = platform::ReadDataAt(fd, 0, h, kHeaderBytes);
        if (k < long(kHeaderBytes)) {
          CloseEntry(n);
          Raise(Msg::CannotOpen);
        }
        const uint16_t point = Rd16(h + 8);
        if (h[0] != 'Q' || h[1] != 'S' || !PlausiblePoint(point)) {
          CloseEntry(n);
          Raise(Msg::FileType);
        }
        e.point = point;
        // WriteData takes no offset, so the descriptor itself must stand at the end before the
        // first `print #`.
        if (!platform::SeekData(fd, uint64_t(size))) {
          CloseEntry(n);
          Raise(Msg::CannotOpen);
        }
        // A differing scale is only a warning: e.point keeps the file's own value and PrintToFile
        // rescales reals to it.
        if (point != g.num.point) PointWarning();
      } else {
        e.point = 0;
        uint8_t last = 0;
        uint64_t at = uint64_t(size);
        // A final byte 0x1A is overwritten by the new text: with 100 bytes ending in it, writing
        // starts at offset 99. If that byte cannot be read, writing starts at the full size.
        if (size > 0 && platform::ReadDataAt(fd, uint64_t(size - 1), &last, 1) == 1 && last == 0x1A) --at;
        if (!platform::SeekData(fd, at)) {
          CloseEntry(n);
          Raise(Msg::CannotOpen);
        }
      }
      return;
    }
    // A numbered file has no default mode, so leaving out `for` is a syntax error.
    case Mode::kNone:
      Raise(Msg::Syntax);
  }
  StartOutput(n, fd, binary);
  KeepName(Entry(n).name);
}

// d1 / d2 of a file array: nonnegative integers of at most two words.
uint32_t Bound() {
  eval::Expr();
  const Word* v = calc::Top();
  if (KindOf(v) != kKindInt || IsNeg(v) || Len(v) > 2) Raise(Msg::BadParameter);
  // The low word comes first: 70000 is v[1] = 4464 and v[2] = 1, and 65536 + 4464 gives it back.
  // Zero has no words at all. `v` points into the CalcStack, so it is decoded before the pop.
  const uint32_t d = Len(v) == 0 ? 0 : Len(v) == 1 ? v[1] : uint32_t(v[1]) | uint32_t(v[2]) << 16;
  calc::Pop();
  return d;
}

// Without bounds an existing file is opened and its header describes the array; with bounds a new
// file is made from the arguments.
void OpenArray(int k, bool create, bool with_bounds) {
  FileArrayEntry& a = g.files.arrays[k];
  if (a.open) Raise(Msg::FileAlreadyOpen);
  const std::string host = HostName(BufferName());
  int fd = -1;
  if (!with_bounds) {
    if (platform::OpenData(host, platform::OpenMode::kReadWrite, fd) != OpenStatus::kOk) Raise(Msg::CannotOpen);
    uint8_t h[kHeaderBytes];
    const long got = platform::ReadDataAt(fd, 0, h, kHeaderBytes);
    if (got < 0) {
      platform::CloseData(fd, false);
      Raise(Msg::CannotOpen);
    }
    const uint32_t last = Rd32(h + 2), bound = Rd32(h + 10);
    // `size` is an element's length in bytes with its header word, so 4 is the smallest useful one
    // and it must be even. The upper limit keeps an element within a value slot.
    const uint16_t size = Rd16(h + 6), point = Rd16(h + 8);
    // A header whose numbers cannot describe an array is not one.
    const bool sane = got == long(kHeaderBytes) && h[0] == 'D' && h[1] == 'R' && size >= 4 && size % 2 == 0 &&
                      size <= 2 * (kMaxWords + 1) && PlausiblePoint(point) && bound <= last;
    if (!sane) {
      platform::CloseData(fd, false);
      Raise(Msg::FileType);
    }
    g_array_fd[k] = fd;
    a = FileArrayEntry{true, last, size, point, bound, {}};
    KeepName(a.name);
    return;
  }
  // open name as filek(d1[, d2]) [word w]
  const uint32_t d1 = Bound();
  uint32_t d2 = 0;
  bool two = false;
  if (Accept(tok::kComma)) {
    d2 = Bound();
    two = true;
  }
  Expect(')');
  // The current word length applies unless `word w` follows the bracket.
  uint64_t words = g.num.word;
  if (Accept(tok::kWord)) words = uint64_t(eval::ExprInt(1, kMaxWords));
  const uint64_t count = (uint64_t(d1) + 1) * (uint64_t(d2) + 1);
  if (count > 0xFFFFFFFFull) Raise(Msg::BadParameter);
  // One header word is added to the payload: `word 4` gives elements of 10 bytes.
  const uint16_t size = uint16_t(2 * (words + 1));
  // Opened only after the arguments are read, so a rejected bound leaves no new file behind.
  const OpenStatus st = platform::OpenData(host, create ? platform::OpenMode::kCreate : platform::OpenMode::kCreateNew, fd);
  if (st == OpenStatus::kExists) Raise(Msg::FileExists);
  if (st != OpenStatus::kOk) RaiseCreateFailure(st);
  std::string h(kHeaderBytes, '\0');
  h[0] = 'D';
  h[1] = 'R';
  Wr32(h, 2, uint32_t(count - 1));
  Wr16(h, 6, size);
  Wr16(h, 8, g.num.point);
  // The bound is the last index of the inner dimension. Bounds (9, 4) give 50 elements, last index
  // 49 and bound 4; a single bound of 99 gives 99 for both.
  Wr32(h, 10, two ? d2 : d1);
  // The file is extended to its full size; the system fills the new file with
  // zeros, so elements never written read as 0.
  const uint64_t total = kHeaderBytes + count * size;
  WriteStatus ws = platform::WriteDataAt(fd, 0, h.data(), h.size());
  // One byte at the last offset sets the length: 50 elements of 10 bytes make 516 with the header,
  // so it goes to 515.
  if (ws == WriteStatus::kOk) ws = platform::WriteDataAt(fd, total - 1, "", 1);
  if (ws != WriteStatus::kOk) {
    platform::CloseData(fd, false);
    RaiseWrite(ws);
  }
  g_array_fd[k] = fd;
  // Creating the file already wrote to it, so it counts as written even if no element is assigned.
  g_array_written[k] = true;
  a = FileArrayEntry{true, uint32_t(count - 1), size, g.num.point, two ? d2 : d1, {}};
  KeepName(a.name);
}

}  // namespace

// Reads the name, the optional `for` mode, `as` and then the target, which picks OpenArray or
// OpenSequential. The name waits in the shared buffer until one of them has turned it into a host
// path and kept it in the entry.
void Open() {
  const std::string name = ReadNameArgument();
  switch (NormaliseName(name)) {
    case NameKind::kNoName: Raise(Msg::Syntax);
    case NameKind::kNoExtension: AppendToBuffer(kExtData); break;
    case NameKind::kExplicit: break;
  }
  // Tested after a missing extension has been filled in, so the default one is judged too.
  const bool binary = BinaryExtension();
  const Mode mode = ReadMode();
  if (PeekTok() != tok::kPrefixC || PeekTok(1) != tok::kCAs) Raise(Msg::Syntax);
  Advance(2);
  if (PeekTok() == tok::kPrefixC && PeekTok(1) >= tok::kCFile1Paren &&
      PeekTok(1) <= tok::kCFile1Paren + 5) {
    // Six tokens in a row cover three arrays: even codes are `filek(` with bounds to follow, odd
    // ones `filek()` with the bracket included. Code 3 is array index 1 without bounds.
    const int code = PeekTok(1) - tok::kCFile1Paren;
    if (mode != Mode::kNone && mode != Mode::kCreate) Raise(Msg::Syntax);
    Advance(2);
    OpenArray(code / 2, mode == Mode::kCreate, code % 2 == 0);
    return;
  }
  const int n = ConstantNumber();
  // Tested before the disk is touched, so a number in use cannot create or alter a file.
  if (Entry(n).mode != 0) Raise(Msg::FileAlreadyOpen);
  OpenSequential(n, mode, binary);
}

// ---- close -------------------------------------------------------------------

void Close() {
  // A bare `close` closes everything, file arrays included.
  if (AtStatementOrEvalEnd()) {
    CloseAllDataFiles();
    return;
  }
  for (;;) {
    if (PeekTok() == tok::kPrefixC && PeekTok(1) >= tok::kCFile1Paren &&
        PeekTok(1) <= tok::kCFile1Paren + 5 &&
        (PeekTok(1) - tok::kCFile1Paren) % 2 == 1) {
      // Only the odd codes, `filek()`, get here: code 5 gives index 2.
      const int k = (PeekTok(1) - tok::kCFile1Paren) / 2;
      Advance(2);
      CloseArray(k);
    } else {
      // Items are closed as they are read, so those before a bad item stay closed when it raises.
      CloseEntry(ConstantNumber());
    }
    if (!Accept(tok::kComma)) break;
  }
}

namespace {

// ---- print # -----------------------------------------------------------------

// Text items gathered here by the data-file sink, written in one piece;
// only while a `print #` runs.
std::string g_text_out;
bool g_collecting = false;
// Stays installed as the sink from RegisterDataFiles on, so it must drop bytes that arrive while
// no `print #` is collecting.
void CollectText(uint8_t c) {
  if (g_collecting) g_text_out.push_back(char(c));
}

// Ends the collecting on a normal exit and on a throw alike; `routing` is released after that, as
// members go after the destructor body.
struct PrintMaskGuard {
  output::KeepRouting routing;
  ~PrintMaskGuard() { g_collecting = false; }
};

void PrintToFile(int n) {
  DataFileEntry& e = Entry(n);
  if (e.mode != kModeOutput) Raise(Msg::NotOpen);
  const int fd = g_data_fd[n];
  if (IsText(e)) {
    // The buffer is emptied before the status is tested, so failed text is not written again. A
    // failed write also closes the file.
    auto flush = [&] {
      const WriteStatus st = platform::WriteData(fd, g_text_out.data(), g_text_out.size());
      g_text_out.clear();
      if (st != WriteStatus::kOk) {
        CloseEntry(n);
        RaiseWrite(st);
      }
    };
    g_text_out.clear();
    // The guard is gone before the catch body runs, so flushing happens with collecting already
    // off.
    try {
      PrintMaskGuard guard;
      g_collecting = true;
      output::SetPrintMask(output::kDataFile);
      print::PrintStatement();
    } catch (const KxError&) {
      // If this write fails too, its error replaces the one caught.
      flush();  // what was printed before the error reaches the file, as on the screen
      throw;
    }
    flush();
    return;
  }
  // One scratch value, which ForFile fills when the scales differ.
  calc::Frame frame(1);
  while (!AtStatementOrEvalEnd()) {
    eval::Expr();
    const Word* v = ForFile(calc::Top(), e.point, frame[1]);
    // The image goes out with its header word first and nothing between values; the length in that
    // header is how a reader finds the next one.
    const WriteStatus st = platform::WriteData(fd, v, size_t(ImageWords(v)) * 2);
    calc::Pop();
    if (st != WriteStatus::kOk) {
      CloseEntry(n);
      RaiseWrite(st);
    }
    // Both separators mean the same here, and one may end the list because the loop test then
    // stops.
    if (!Accept(tok::kSemicolon) && !Accept(tok::kComma)) break;
  }
}

// ---- input # / restore # / eof( -------------------------------------------------

// One value of a binary input file into `out` (slot sized), rescaled.
void ReadBinaryValue(int n, Word* out) {
  DataFileEntry& e = Entry(n);
  if (e.lookahead == kAtEnd) Raise(Msg::OutOfData);
  const uint16_t header = e.lookahead;
  const int words = header & kLenMask;
  // Tested before the read, because `buf` has room for one slot only.
  if (words > kMaxWords) Raise(Msg::BadData);
  // The read position is 32 bits, as in the file table.
  if (uint64_t(e.position) + 2 + 2 * uint64_t(words) > 0xFFFFFFFFull) Raise(Msg::OutOfData);
  Word buf[kSlotWords];
  buf[0] = header;
  // e.position still stands on the header already held in lookahead, so the payload starts two
  // bytes on.
  const long k = platform::ReadDataAt(g_data_fd[n], e.position + 2, buf + 1, size_t(words) * 2);
  if (k < 0) Raise(Msg::DiskError);
  if (k < long(words) * 2) Raise(Msg::OutOfData);
  if (!ImageWellFormed(buf, words + 1)) Raise(Msg::BadData);
  // Moved only after the checks, so a refused value leaves the file where it was. A three-word
  // value at 16 puts the next header at 24.
  e.position += 2 + 2 * uint32_t(words);
  RescaleReals(buf, e.point, g.num.point, out);
  ReadLookahead(n);
}

// One line of a text input file, CR LF kept, at most 512 bytes. A lone LF
// ends a line too (files written by other tools); a lone CR does not.
void ReadTextLine(int n, Word* out) {
  DataFileEntry& e = Entry(n);
  char b[kTextPiece];
  const long k = platform::ReadDataAt(g_data_fd[n], e.position, b, sizeof b);
  if (k < 0) Raise(Msg::DiskError);
  // With no LF in the piece all of it is returned and the next read goes on from there, so a long
  // line arrives in parts. At the end of the file this is 0 and the result is an empty string, not
  // an error.
  size_t len = size_t(k);
  for (size_t i = 0; i < size_t(k); ++i)
    if (b[i] == '\n') {
      // The LF itself is counted: "AB", CR, LF, "CD" gives 4, and the next line starts at "CD".
      len = i + 1;
      break;
    }
  if (uint64_t(e.position) + len > 0xFFFFFFFFull) Raise(Msg::OutOfData);
  SetString(out, std::string_view(b, len));
  e.position += uint32_t(len);
}

// Takes an expression, unlike ConstantNumber; ExprInt is given the range.
int FileNumberExpr() {
  Expect('#');
  const int n = int(eval::ExprInt(1, kDataFiles));
  return n;
}

void InputFromFile() {
  const int n = FileNumberExpr();
  Expect(tok::kComma);
  DataFileEntry& e = Entry(n);
  if (e.mode != kModeInput) Raise(Msg::NotOpen);
  for (;;) {
    const uint8_t t = PeekTok();
    if (t < tok::kVarFirst || t > tok::kVarLast) Raise(Msg::Syntax);
    // The reference is parsed before the slot is pushed, so the value lies on top of the CalcStack
    // for StorePop. Each variable is stored at once and keeps its value if a later one fails.
    const vars::Ref r = vars::ParseRef();
    Word* slot = calc::Push();
    if (IsText(e)) ReadTextLine(n, slot);
    else ReadBinaryValue(n, slot);
    vars::StorePop(r);
    if (!Accept(tok::kComma) && !Accept(tok::kSemicolon)) break;
  }
}

void RestoreFile() {
  const int n = ConstantNumber();
  DataFileEntry& e = Entry(n);
  if (e.mode != kModeInput) Raise(Msg::NotOpen);
  // A binary file restarts behind its header, a text file at its first byte.
  e.position = IsText(e) ? 0 : kHeaderBytes;
  ReadLookahead(n);
}

}  // namespace

void Eof() {
  bool ok = false;
  const Word w = eval::BracketedWord(ok);
  calc::Pop();
  // The range is tested before Entry(w) is indexed. Files open for output are refused as well.
  if (!ok || w < 1 || w > kDataFiles || Entry(w).mode != kModeInput) Raise(Msg::BadParameter);
  DataFileEntry& e = Entry(w);
  bool end;
  if (IsText(e)) {
    uint8_t c;
    // Text files keep no lookahead, so one byte is read on trial without moving e.position.
    const long k = platform::ReadDataAt(g_data_fd[w], e.position, &c, 1);
    if (k < 0) Raise(Msg::DiskError);
    end = k == 0;
  } else {
    end = e.lookahead == kAtEnd;
  }
  SetInt(calc::Push(), end ? 1 : 0);
}

namespace {

// ---- file arrays ---------------------------------------------------------------

struct Element {
  int k;
  // Byte offset from the start of the file; 0 when the subscript was an information request.
  uint64_t offset;
};

// Reads "i[, j])" behind a filek( token. A single negative index is an
// information request: info receives c.
Element ElementAt(int k, int& info) {
  info = 0;
  // The number is taken out before the pop frees its place; anything GetInt64 cannot deliver is a
  // bad subscript.
  auto index = [] {
    eval::Expr();
    int64_t x;
    if (!GetInt64(calc::Top(), x)) Raise(Msg::BadSubscript);
    calc::Pop();
    return x;
  };
  const int64_t i = index();
  bool two = false;
  int64_t j = 0;
  if (Accept(tok::kComma)) {
    j = index();
    two = true;
  }
  Expect(')');
  const FileArrayEntry& a = g.files.arrays[k];
  if (!a.open) Raise(Msg::NotOpen);
  if (!two && i < 0) {
    if (i < -5) Raise(Msg::BadSubscript);
    // Subscripts -1 to -5 become requests 1 to 5, so 0 can mean an ordinary element.
    info = int(-i);
    return {k, 0};
  }
  uint64_t lin;
  if (two) {
    if (i < 0 || j < 0 || uint64_t(j) > a.bound) Raise(Msg::BadSubscript);
    // Rows lie one after another: with bound 4, element (2, 3) is 2 * 5 + 3 = 13.
    lin = uint64_t(i) * (uint64_t(a.bound) + 1) + uint64_t(j);
  } else {
    if (i < 0) Raise(Msg::BadSubscript);
    // A single subscript counts through all elements, also in an array made with two bounds.
    lin = uint64_t(i);
  }
  if (lin > a.last) Raise(Msg::BadSubscript);
  // Element 13 of 10-byte elements starts at 16 + 130 = 146.
  return {k, kHeaderBytes + lin * a.size};
}

void FileArrayInfo(const FileArrayEntry& a, int c) {
  uint64_t x = 0;
  switch (c) {
    case 1: x = a.last; break;
    // Bytes back to payload words: 10 / 2 - 1 = 4.
    case 2: x = a.size / 2 - 1; break;
    case 3: x = a.point; break;
    // Gives the first bound back: last 49 and bound 4 make 50 / 5 - 1 = 9. An array made with one
    // bound gives 0.
    case 4: x = (uint64_t(a.last) + 1) / (uint64_t(a.bound) + 1) - 1; break;
    case 5: x = a.bound; break;
  }
  SetUInt(calc::Push(), x);
}

void FileArrayRead(int k) {
  int info;
  const Element el = ElementAt(k, info);
  const FileArrayEntry& a = g.files.arrays[k];
  if (info) {
    FileArrayInfo(a, info);
    return;
  }
  Word buf[kSlotWords] = {};
  // Bytes past the end of a shortened file read as zeros.
  const long got = platform::ReadDataAt(g_array_fd[k], el.offset, buf, std::min<size_t>(a.size, sizeof buf));
  if (got < 0) Raise(Msg::DiskError);
  const int words = buf[0] & kLenMask;
  // The length must fit a slot and also the element: a header claiming 5 words needs 12 bytes and
  // is refused in a 10-byte element.
  if (words > kMaxWords || (words + 1) * 2 > a.size || !ImageWellFormed(buf, words + 1)) Raise(Msg::BadData);
  // The result slot is pushed only after the checks, so bad data leaves no half-made value on the
  // CalcStack.
  RescaleReals(buf, a.point, g.num.point, calc::Push());
}

void FileArrayAssign(int k) {
  int info;
  const Element el = ElementAt(k, info);
  // Information requests can be read but not assigned.
  if (info) Raise(Msg::BadSubscript);
  Expect(tok::kEqual);
  const FileArrayEntry& a = g.files.arrays[k];
  calc::Frame frame(1);
  eval::Expr();
  const Word* v = ForFile(calc::Top(), a.point, frame[1]);
  // Measured after rescaling, on the image that will be written; a longer one would run into the
  // next element.
  if (ImageWords(v) * 2 > a.size) Raise(Msg::TooLarge);
  // A shorter value leaves old bytes behind it in the element; FileArrayRead goes by the length in
  // the header and ignores them.
  const WriteStatus st = platform::WriteDataAt(g_array_fd[k], el.offset, v, size_t(ImageWords(v)) * 2);
  // Set before the status is tested, since a failed write may have changed part of the file. The
  // array stays open in that case.
  g_array_written[k] = true;
  calc::Pop();
  if (st != WriteStatus::kOk) RaiseWrite(st);
}

}  // namespace

// The handlers take no arguments, so each one fixes its array index: file1 is 0, file3 is 2.
void File1Value() { FileArrayRead(0); }
void File2Value() { FileArrayRead(1); }
void File3Value() { FileArrayRead(2); }
void File1Assign() { FileArrayAssign(0); }
void File2Assign() { FileArrayAssign(1); }
void File3Assign() { FileArrayAssign(2); }

// Only the two letters and `point` are filled in; the other bytes of the header stay zero.
std::string DataHeader(uint16_t point) {
  std::string h(kHeaderBytes, '\0');
  h[0] = 'Q';
  h[1] = 'S';
  Wr16(h, 8, point);
  return h;
}

void CloseAllDataFiles() {
  for (int n = 0; n <= kDataFiles; ++n) CloseEntry(n);
  for (int k = 0; k < kFileArrays; ++k) CloseArray(k);
}

// Goes by the host descriptors, not by the entries in g.files, which are part of the image.
bool AnyDataFileOpen() {
  for (int n = 0; n <= kDataFiles; ++n)
    if (g_data_fd[n] >= 0) return true;
  for (int k = 0; k < kFileArrays; ++k)
    if (g_array_fd[k] >= 0) return true;
  return false;
}

int DataDescriptor(int n) { return g_data_fd[n]; }
int ArrayDescriptor(int k) { return g_array_fd[k]; }

bool ReopenData(int n, const std::string& path) {
  DataFileEntry& e = Entry(n);
  // The old descriptor is dropped without being closed, so a file still open here must be closed
  // beforehand.
  g_data_fd[n] = -1;
  // A free number has nothing to reopen and counts as success.
  if (e.mode == 0) return true;
  // Output goes on at the end of the file, input at the kept read position.
  const bool out = e.mode == kModeOutput;
  int fd = -1;
  if (path.empty() ||
      platform::OpenData(path, out ? platform::OpenMode::kReadWrite : platform::OpenMode::kRead, fd) != OpenStatus::kOk) {
    // Clearing the entry frees the number; otherwise it would look open with no descriptor behind
    // it.
    e = DataFileEntry{};
    return false;
  }
  g_data_fd[n] = fd;
  const int64_t size = platform::DataSize(fd);
  bool ok = size >= 0;
  if (ok && out) ok = platform::SeekData(fd, uint64_t(size));
  if (ok && !out) {
    try {
      ReadLookahead(n);  // the file may have changed since the freeze
    } catch (const KxError&) {
      ok = false;
    }
  }
  // Covers a failed size, seek or lookahead alike: the descriptor is closed and the number is free
  // again.
  if (!ok) CloseEntry(n);
  return ok;
}

bool ReopenArray(int k, const std::string& path) {
  FileArrayEntry& a = g.files.arrays[k];
  g_array_fd[k] = -1;
  g_array_written[k] = false;
  if (!a.open) return true;
  int fd = -1;
  if (path.empty() || platform::OpenData(path, platform::OpenMode::kReadWrite, fd) != OpenStatus::kOk) {
    a = FileArrayEntry{};
    return false;
  }
  // The header is not read again; last index, element size, `point` and bound stay as the entry
  // has them.
  g_array_fd[k] = fd;
  return true;
}

// The static makes the exit handler register once even if this runs again; the hooks below are
// then simply set anew.
void RegisterDataFiles() {
  // Files still open when the interpreter leaves (system, end of input) are
  // synced and closed like `close` does.
  static const bool at_exit = std::atexit(CloseAllDataFiles) == 0;
  (void)at_exit;
  // The print, output, exec and vars modules reach the functions here through these pointers.
  print::print_to_data_file = PrintToFile;
  output::data_file_sink = CollectText;
  exec::input_file = InputFromFile;
  exec::restore_file = RestoreFile;
  vars::close_all_files = CloseAllDataFiles;
}

}  // namespace kx::files
